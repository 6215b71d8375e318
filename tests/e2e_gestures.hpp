// What the gesture tests share: the lock screen's stderr cut down to what a stroke's release
// caused, and the look of the board read back from the screen (cells, trail, prompt).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lockscreen.hpp"

namespace gestures {

using namespace rig;
using Points = std::vector<std::pair<int, int>>;

// The stderr lines that matter here. Left out: what every motion writes ("point color: ...",
// "reset dark timeout."), the stand-in's own report (it shares the lock screen's stderr and
// runs at its own pace) and the blank line GLib puts before a warning. A critical warning is
// kept as "CRITICAL: <message>", without the process id and the time.
inline std::vector<std::string> quiet_lines(const Child& child) {
    std::vector<std::string> out;
    for (const auto& line : child.err_lines()) {
        if (line.empty() || starts_with(line, "point color: ") || line == "reset dark timeout." ||
            starts_with(line, "ludrin: "))
            continue;
        const std::string marker = "CRITICAL **: ";
        auto at = line.find(marker);
        if (at != std::string::npos) {
            auto message = line.find(": ", at + marker.size());  // after the time of day
            out.push_back("CRITICAL: " +
                          (message == std::string::npos ? line : line.substr(message + 2)));
            continue;
        }
        out.push_back(line);
    }
    return out;
}

// The quiet lines written after the last button line (the release of the last stroke), up to
// the first key line (the barrier of handled_so_far).
inline std::vector<std::string> after_release(const Child& child) {
    auto all = quiet_lines(child);
    size_t begin = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (starts_with(all[i], "on_button_pressed: ")) begin = i + 1;
    std::vector<std::string> out;
    for (size_t i = begin; i < all.size() && !starts_with(all[i], "on_key_pressed: "); ++i)
        out.push_back(all[i]);
    return out;
}

// A cell's look from its ring, probed left, right, above and below the centre: a trail through
// the cell covers at most two of the probes, so one probe in each look that none contradicts is
// enough. '#' active, '.' inactive, '?' neither (covered or mixed).
inline char cell_look(X& x, int column, int row) {
    auto [cx, cy] = cell_px(column, row);
    int active = 0, inactive = 0;
    for (auto [dx, dy] : Points{{30, 0}, {-30, 0}, {0, 30}, {0, -30}}) {
        Rgb c = x.pixel(cx + dx, cy + dy);
        active += c == kActiveRing;
        inactive += c == kInactiveRing;
    }
    if (active > 0 && inactive == 0) return '#';
    if (inactive > 0 && active == 0) return '.';
    return '?';
}

// The whole board as rows top to bottom, for example "#..." "...." joined by '/'.
inline std::string board_map(X& x) {
    std::string map;
    for (int row = 0; row < kCells; ++row) {
        if (row) map += '/';
        for (int column = 0; column < kCells; ++column) map += cell_look(x, column, row);
    }
    return map;
}
inline const std::string kIdleBoard = "..../..../..../....";

// Pixels of trail colour inside a rectangle of board pixels (the whole board by default).
inline int trail_pixels(X& x, int bx = 0, int by = 0, int width = kBoardSize,
                        int height = kBoardSize) {
    int n = 0;
    for (const Rgb& c : x.area(kBoardX + bx, kBoardY + by, width, height))
        n += c == kTrailCore || c == kTrailRing;
    return n;
}

inline bool board_idle(X& x) { return board_map(x) == kIdleBoard && trail_pixels(x) == 0; }

// Label text in the prompt's area and in the clock's.
inline int prompt_text_pixels(X& x) { return text_pixels(x, kPromptArea); }
inline int clock_text_pixels(X& x) { return text_pixels(x, kClockArea); }

// Where the tests put the screenshots they take for the documentation, when asked to.
inline const char* shots_dir() {
    const char* dir = std::getenv("QUORVEL_TEST_SHOTS");
    return dir && *dir ? dir : nullptr;
}

}  // namespace gestures
