// The lock screen under input no finger makes: long storms of motion with and without a button,
// presses of every pointer button in odd orders, and key storms. It must handle every event,
// keep only the trail of the stroke being drawn, and afterwards still match a gesture.
#include <gtest/gtest.h>

#include <algorithm>

#include "lockscreen.hpp"
#include "robust.hpp"

using namespace rig;

namespace {

constexpr int kMotions = 100000;
// A trail point is two 32-bit integers; a vector of them doubles its capacity as it grows.
// The held storm is sent without waiting for each event, so on a loaded machine the toolkit's
// event queue also holds a backlog for a while (measured up to about 2 MiB): allow for it.
// Keeping a trail after the reset is caught by the second storm, which must add nothing.
constexpr long kTrailBoundKib = (2L * kMotions * 8) / 1024 + 6144;
constexpr long kNoGrowthKib = 1024;

// A zig-zag over every row of the board that comes back through cell centres often enough to
// keep the stroke's time-out from running out.
std::vector<std::pair<int, int>> sweep(int count) {
    std::vector<std::pair<int, int>> points;
    points.reserve(static_cast<size_t>(count));
    int row = 0, x = cell_centre(0), dx = 7;
    while (static_cast<int>(points.size()) < count) {
        points.push_back(board_px(x, cell_centre(row)));
        x += dx;
        if (x > cell_centre(3) || x < cell_centre(0)) {
            dx = -dx;
            x += 2 * dx;
            row = (row + 1) % 4;
        }
    }
    return points;
}

// Waits until every event sent so far has been handled: a key typed last is printed last. The
// marker keys are kept out of every storm, so that only the marker itself can satisfy the wait.
bool drained(Child& quorvel, int& marker, X& x) {
    static const char* const names[] = {"F2", "F3", "F5", "F6", "F7", "F8"};
    static const int keyvals[] = {0xffbf, 0xffc0, 0xffc2, 0xffc3, 0xffc4, 0xffc5};
    const int which = marker++ % 6;
    const std::string tag = ", " + std::to_string(keyvals[which]) + ",";
    auto count = [&] {
        auto all = quorvel.err_lines();
        return std::count_if(all.begin(), all.end(), [&](const std::string& l) {
            return l.rfind("on_key_pressed: ", 0) == 0 && l.find(tag) != std::string::npos;
        });
    };
    const auto before = count();
    x.key(names[which]);
    return wait_until([&] { return count() > before; }, 120000, 50);
}

bool board_reset(X& x) {
    return wait_until(
        [&] {
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) {
                    auto [px, py] = cell_px(c, r);
                    if (x.pixel(px, py) != kInactiveCentre) return false;
                }
            return true;
        },
        10000, 50);
}

// The sleep gesture still matches and starts its command.
void expect_gesture_matches(LockScreen& lock, X& x, int times_before) {
    x.stroke(cell_path({{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    EXPECT_TRUE(wait_until([&] { return lock.child().count_line("sleep: 2000") == times_before + 1; }, 30000))
        << "the gesture did not match after the storm";
    EXPECT_TRUE(wait_until([&] {
        auto words = lock.ludrin_words();
        return std::count(words.begin(), words.end(), "sleep") == times_before + 1;
    }, 10000));
}

}  // namespace

TEST(InputStorm, MotionStormsKeepOnlyTheCurrentTrail) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();
    const pid_t pid = quorvel.pid();
    int marker = 0;

    // One ordinary stroke first, so that the drawing's one-time set-up is not counted.
    x.stroke(cell_path({{0, 0}, {0, 1}, {0, 2}}));
    ASSERT_TRUE(drained(quorvel, marker, x));
    ASSERT_TRUE(board_reset(x));
    const long start = robust::resident_kib(pid);

    // Without a button the pointer draws nothing and keeps nothing. Each kind of storm runs
    // twice: the first one may grow the toolkit's event queue by however far the lock screen
    // fell behind; the second must not add to that.
    const auto points = sweep(kMotions);
    const int discs_at_start = quorvel.count_line("point color: #000fff000000");
    long idle[2] = {0, 0};
    for (long& after : idle) {
        // One round trip per event, so that the lock screen never falls far behind: a backlog
        // would grow the toolkit's event queue, which is not what is measured here.
        for (auto [px, py] : points) x.move(px, py);
        ASSERT_TRUE(drained(quorvel, marker, x)) << "motion without a button was not handled";
        after = robust::resident_kib(pid);
    }
    const int discs_before = quorvel.count_line("point color: #000fff000000");
    EXPECT_EQ(discs_before, discs_at_start) << "motion without a button drew a trail";

    // With the button held, every motion adds to the trail until the board is reset.
    long held[2] = {0, 0};
    for (long& after : held) {
        x.move(points[0].first, points[0].second);
        x.press(1);
        for (size_t i = 1; i < points.size(); ++i) x.move(points[i].first, points[i].second);
        x.release(1);
        ASSERT_TRUE(drained(quorvel, marker, x)) << "a held storm was not handled";
        ASSERT_TRUE(board_reset(x)) << "the unmatched storm stayed on the board";
        after = robust::resident_kib(pid);
    }
    // Each motion with the button down drew one trail disc (plus the redraws at new cells).
    EXPECT_GE(quorvel.count_line("point color: #000fff000000") - discs_before, 2 * (kMotions - 1));
    EXPECT_TRUE(quorvel.running());

    std::cerr << "resident memory (KiB): " << start << " at start; " << idle[0] << ", " << idle[1]
              << " after motion without a button; " << held[0] << ", " << held[1]
              << " after held storms\n";
    if (!robust::kUnderAsan) {
        EXPECT_LT(idle[1] - idle[0], kNoGrowthKib) << "KiB kept for motion without a button";
        EXPECT_LT(held[0] - idle[1], kTrailBoundKib) << "KiB kept for one stroke's trail";
        EXPECT_LT(held[1] - held[0], kNoGrowthKib) << "KiB kept of a trail after the board was reset";
    }

    expect_gesture_matches(lock, x, 0);
    x.key("q");
    EXPECT_EQ(quorvel.wait(20000), 0);
}

TEST(InputStorm, EveryButtonInAnyOrderLeavesTheBoardWorking) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();
    int marker = 0;

    const std::pair<int, int> places[] = {cell_px(0, 0), cell_px(3, 3), board_px(20, 20), {100, 400}, {319, 240}};
    for (int round = 0; round < 20; ++round) {
        for (int button = 1; button <= 9; ++button) {
            for (auto [px, py] : places) {
                x.click(px, py, button);
                // A drag with another button down draws nothing and touches no cell.
                if (button != 1) {
                    x.move(px, py);
                    x.press(button);
                    for (auto [cx, cy] : cell_path({{0, 0}, {1, 1}, {2, 2}, {3, 3}})) x.move(cx, cy);
                    x.release(button);
                }
            }
        }
        // Chords: button 1 released while another is still held, and the other way round.
        for (int other = 2; other <= 9; ++other) {
            auto a = cell_px(0, 3), b = cell_px(3, 0);
            x.move(a.first, a.second);
            x.press(1);
            x.press(other);
            x.move(b.first, b.second);
            x.release(1);
            x.move(a.first, a.second);
            x.release(other);
            x.press(other);
            x.press(1);
            x.release(other);
            x.release(1);
        }
    }
    ASSERT_TRUE(drained(quorvel, marker, x)) << quorvel.err().substr(0, 2000);
    ASSERT_TRUE(quorvel.running());
    // None of that may have matched a gesture: the drags with other buttons crossed the
    // falling diagonal (hide) and the chords the rising one (exit).
    EXPECT_EQ(quorvel.count_line("hide mainwindow."), 0);
    EXPECT_NE(x.mapped_window_of(quorvel.pid()), 0u);
    ASSERT_TRUE(board_reset(x));

    expect_gesture_matches(lock, x, 0);
    x.key("q");
    EXPECT_EQ(quorvel.wait(20000), 0);
}

TEST(InputStorm, KeyStormIsHandledKeyByKeyAndQStillEnds) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();
    const pid_t pid = quorvel.pid();
    int marker = 0;
    ASSERT_TRUE(drained(quorvel, marker, x));
    const long start = robust::resident_kib(pid);

    // Every key a keyboard of the device might have, but the one that ends the lock screen.
    std::vector<std::pair<std::string, bool>> keys;
    for (char c = 'a'; c <= 'z'; ++c)
        if (c != 'q') keys.push_back({std::string(1, c), false});
    for (char c = 'a'; c <= 'z'; ++c) keys.push_back({std::string(1, c), true});
    for (char c = '0'; c <= '9'; ++c) keys.push_back({std::string(1, c), c % 2 == 0});
    for (const char* k : {"Return", "Escape", "BackSpace", "Tab", "space", "Delete", "Left", "Right",
                          "Up", "Down", "Home", "End", "Prior", "Next", "Insert", "F1", "F4", "F10",
                          "F12", "Shift_L", "Control_L", "Alt_L", "Super_L", "Menu", "Num_Lock", "KP_Enter", "KP_1", "minus", "slash", "backslash"})
        keys.push_back({k, false});
    const auto earlier = quorvel.err_lines();
    const int before = static_cast<int>(std::count_if(earlier.begin(), earlier.end(),
        [](const std::string& l) { return l.rfind("on_key_pressed: ", 0) == 0; }));
    // Two storms: the first may set up what the toolkit keeps per key; the second must add nothing.
    int sent = 0;
    long after[2] = {0, 0};
    for (long& resident : after) {
        for (int round = 0; round < 25; ++round)
            for (const auto& [name, shift] : keys) {
                x.key(name, shift);
                ++sent;
                if (shift) ++sent;  // the shift key itself is a key press too
            }
        // Num Lock was toggled an even number of times; Caps Lock is left out, since with
        // Shift it would make a "q".
        ASSERT_TRUE(drained(quorvel, marker, x)) << "the key storm was not handled";
        ++sent;  // the marker
        resident = robust::resident_kib(pid);
    }
    auto all = quorvel.err_lines();
    const int handled = static_cast<int>(std::count_if(all.begin(), all.end(),
        [](const std::string& l) { return l.rfind("on_key_pressed: ", 0) == 0; }));
    EXPECT_EQ(handled - before, sent) << "key presses lost or doubled";
    EXPECT_TRUE(quorvel.running());
    std::cerr << "resident memory (KiB): " << start << " before the key storms, " << after[0] << ", "
              << after[1] << " after them\n";
    if (!robust::kUnderAsan) {
        EXPECT_LT(after[1] - after[0], kNoGrowthKib) << "KiB kept for keys";
    }

    expect_gesture_matches(lock, x, 0);
    x.key("q");
    EXPECT_EQ(quorvel.wait(20000), 0);
}
