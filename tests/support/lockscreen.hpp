// Starting the real lock screen for end-to-end tests: its own temporary folder with a
// stand-in backlight file and the outside program's log, the build tree's pictures, and the
// board's geometry in screen pixels.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Config.hpp"
#include "rig.hpp"

namespace rig {

// The rig's screen (tests/rig/xrun), which the lock screen's window covers.
constexpr int kScreenWidth = 800, kScreenHeight = 480;

// The board's geometry with the compiled-in settings, read from their table in Config.hpp (as
// scripts/board-geometry reads it for the scripts): defaults::board_x, defaults::margin, ... The
// window covers the rig's 800x480 screen from (0,0), so board pixels are screen pixels moved by
// the board's offset.
namespace defaults {
#define RIG_DEFAULT(type, name, value) inline constexpr type name = value;
QUORVEL_CONFIG_VALUES(RIG_DEFAULT)
#undef RIG_DEFAULT
}  // namespace defaults

constexpr int kBoardX = defaults::board_x;
constexpr int kBoardY = defaults::board_y;
constexpr int kBoardSize = defaults::board_size;
constexpr int kCells = defaults::matrix;  // per row and per column
// A motion touches a cell closer than this to its centre (strictly).
constexpr int kTouchRadius = defaults::sensitive_radius;
// Board pixel of the top or left edge of column or row index's picture, and of its centre.
constexpr int cell_location(int index) {
    return defaults::margin + (defaults::image_size + defaults::spacing) * index;
}
constexpr int cell_centre(int index) { return cell_location(index) + defaults::image_size / 2; }
// Screen position of a board pixel, and of the centre of cell (column, row).
inline std::pair<int, int> board_px(int bx, int by) { return {kBoardX + bx, kBoardY + by}; }
inline std::pair<int, int> cell_px(int column, int row) {
    return board_px(cell_centre(column), cell_centre(row));
}
// Screen points through the centres of the given cells, in order (for X::stroke).
std::vector<std::pair<int, int>> cell_path(const std::vector<std::pair<int, int>>& cells);

// Cells (column, row) of three of the built-in gestures.
using Cells = std::vector<std::pair<int, int>>;
inline const Cells kSleepCells{{1, 1}, {2, 1}, {2, 2}, {1, 2}};
inline const Cells kShutdownCells{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
inline const Cells kExitCells{{0, 3}, {1, 2}, {2, 1}, {3, 0}};

// A rectangle of the screen.
struct Area {
    int left, top, width, height;
};
// The prompt label (its settings), and the clock label's 220x80 box at (50,200) with some room
// around it for the digits' ink.
constexpr Area kPromptArea{defaults::prompt_label_left, defaults::prompt_label_top,
                           defaults::prompt_label_width, defaults::prompt_label_height};
constexpr Area kClockArea{40, 190, 240, 94};

// Near-white pixels in an area: label text on the labels' black panel.
int text_pixels(X& x, const Area& area);

// Colours of the project's pictures (data/make-pictures.cpp) at the points tests look at.
inline const Rgb kInactiveCentre{135, 150, 171};
inline const Rgb kActiveCentre{230, 246, 255};
inline const Rgb kBoardPanel{20, 27, 37};
// The pictures' rings, 30 px from the centre, and the trail's two colours (the settings).
inline const Rgb kInactiveRing{75, 91, 112};
inline const Rgb kActiveRing{56, 189, 248};
inline const Rgb kTrailCore{0, 255, 0};
inline const Rgb kTrailRing{255, 255, 0};

std::string quorvel_binary();

class LockScreen {
public:
    // Makes the folder; the backlight file starts holding "1\n".
    LockScreen();

    // Starts quorvel with the given arguments and extra environment entries (and standard
    // error on stderr_fd, as spawn does).
    Child& start(const std::vector<std::string>& args = {},
                 const std::map<std::string, std::string>& env = {}, int stderr_fd = -1);
    // Starts and waits until the window is mapped and the board is painted; the test fails
    // (false) when that does not happen.
    bool start_shown(X& x, const std::vector<std::string>& args = {},
                     const std::map<std::string, std::string>& env = {});
    // Waits until the window is mapped and painted: every point inactive, the clock's digits.
    bool wait_shown(X& x, int timeout_ms = 10000);

    // The environment every start gets (data directory, backlight, outside program, log).
    std::map<std::string, std::string> environment() const;

    Child& child() { return child_; }
    const std::string& dir() const { return dir_; }
    const std::string& backlight() const { return backlight_; }
    // Words the outside program was started with, one per line, in order.
    std::vector<std::string> ludrin_words() const;
    // Runs the lock screen once more, to its end, with the same environment (a second start,
    // as a user's or a script's, that meets the first one on the bus).
    Result run_again(const std::vector<std::string>& args = {}, int timeout_ms = 10000) const;

private:
    std::string dir_;
    std::string backlight_;
    std::string ludrin_log_;
    Child child_;
};

// Waits until the lock screen has handled all input sent so far: a key typed now (F2, which no
// test sends otherwise) is handled after it, and its line shows on stderr. False at once when
// the lock screen is gone. The step is the polling interval: reading a long stderr often
// takes time from the lock screen on a busy machine.
bool handled_so_far(Child& child, X& x, int timeout_ms = 120000, int step_ms = 10);
inline bool handled_so_far(LockScreen& lock, X& x, int timeout_ms = 120000, int step_ms = 10) {
    return handled_so_far(lock.child(), x, timeout_ms, step_ms);
}

// A file of the build tree's data directory (the pictures the lock screen is started with).
std::string data_path(const std::string& name);
// The file names of the pictures the lock screen reads from its data directory, as the build
// lists them.
const std::vector<std::string>& picture_names();
// A fresh data directory holding copies of the build tree's pictures, for a test that replaces
// or removes one of them (QUORVEL_DATADIR); its path ends with '/'.
std::string private_data_dir();

}  // namespace rig
