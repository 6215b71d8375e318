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
// The held storm is sent in bursts, so on a loaded machine the toolkit's event queue also holds
// a backlog for a while: allow for it. Keeping a trail after the reset is caught by the second
// storm, which must add nothing.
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

// Waits until every event sent so far has been handled. Polled slowly: by the end of a held
// storm stderr has a line per trail disc.
bool drained(Child& quorvel, X& x) { return handled_so_far(quorvel, x, 120000, 50); }

bool board_reset(X& x) {
    return wait_until(
        [&] {
            for (int c = 0; c < kCells; ++c)
                for (int r = 0; r < kCells; ++r) {
                    auto [px, py] = cell_px(c, r);
                    if (x.pixel(px, py) != kInactiveCentre) return false;
                }
            return true;
        },
        10000, 50);
}

// The sleep gesture still matches and starts its command.
void expect_gesture_matches(LockScreen& lock, X& x) {
    x.stroke(cell_path(kSleepCells));
    EXPECT_TRUE(lock.child().wait_for_line("sleep: 2000", 30000))
        << "the gesture did not match after the storm";
    EXPECT_TRUE(wait_until(
        [&] {
            auto words = lock.ludrin_words();
            return std::count(words.begin(), words.end(), "sleep") == 1;
        },
        10000));
}

const std::string kDisc = "point color: #000fff000000";

struct Storming {
    X& x;
    LockScreen& lock;
    Child& quorvel;
};

// Without a button the pointer draws nothing and keeps nothing. One round trip per event, so
// that the lock screen never falls far behind: a backlog would grow the toolkit's event queue,
// which is not what is measured here.
void motion_without_button(Storming& s) {
    const int discs = s.quorvel.count_line(kDisc);
    for (auto [px, py] : sweep(kMotions)) s.x.move(px, py);
    ASSERT_TRUE(drained(s.quorvel, s.x)) << "motion without a button was not handled";
    EXPECT_EQ(s.quorvel.count_line(kDisc), discs) << "motion without a button drew a trail";
}

// With the button held, every motion adds to the trail until the board is reset. Drawing a
// disc is slower than sending a motion, so the storm waits for the lock screen to catch up
// every kBurst events: what the toolkit's event queue holds meanwhile depends on the machine's
// load, and the second storm's memory is to show only what the trail keeps.
void motion_with_button_held(Storming& s) {
    constexpr size_t kBurst = 2000;
    const int discs = s.quorvel.count_line(kDisc);
    const auto points = sweep(kMotions);
    s.x.move(points[0].first, points[0].second);
    s.x.press(1);
    for (size_t i = 1; i < points.size(); ++i) {
        s.x.move(points[i].first, points[i].second);
        if (i % kBurst == 0) {
            ASSERT_TRUE(drained(s.quorvel, s.x)) << "motion " << i;
        }
    }
    s.x.release(1);
    ASSERT_TRUE(drained(s.quorvel, s.x)) << "a held storm was not handled";
    ASSERT_TRUE(board_reset(s.x)) << "the unmatched storm stayed on the board";
    // One trail disc per motion (plus the redraws at new cells).
    EXPECT_GE(s.quorvel.count_line(kDisc) - discs, kMotions - 1);
}

// Every pointer button clicked and dragged over the board and beside it, and chords. None of
// it may match a gesture: the drags with other buttons cross the falling diagonal (hide) and
// the chords the rising one (exit).
void every_button_in_any_order(Storming& s) {
    X& x = s.x;
    const std::pair<int, int> places[] = {
        cell_px(0, 0), cell_px(3, 3), board_px(20, 20), {100, 400}, {319, 240}};
    for (int round = 0; round < 10; ++round) {
        for (int button = 1; button <= 9; ++button) {
            for (auto [px, py] : places) {
                x.click(px, py, button);
                // A drag with another button down draws nothing and touches no cell.
                if (button != 1) {
                    x.move(px, py);
                    x.press(button);
                    for (auto [cx, cy] : cell_path({{0, 0}, {1, 1}, {2, 2}, {3, 3}}))
                        x.move(cx, cy);
                    x.release(button);
                }
            }
        }
        // Button 1 released while another is still held, and the other way round.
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
    ASSERT_TRUE(drained(s.quorvel, x)) << s.quorvel.err().substr(0, 2000);
    EXPECT_EQ(s.quorvel.count_line("hide mainwindow."), 0);
    EXPECT_NE(x.mapped_window_of(s.quorvel.pid()), 0u);
    ASSERT_TRUE(board_reset(x));
}

// Every key a keyboard of the device might have but the one that ends the lock screen, each
// handled once.
void key_storm(Storming& s) {
    std::vector<std::pair<std::string, bool>> keys;
    for (char c = 'a'; c <= 'z'; ++c)
        if (c != 'q') keys.push_back({std::string(1, c), false});
    for (char c = 'a'; c <= 'z'; ++c) keys.push_back({std::string(1, c), true});
    for (char c = '0'; c <= '9'; ++c) keys.push_back({std::string(1, c), c % 2 == 0});
    for (const char* k : {"Return",   "Escape",   "BackSpace", "Tab",   "space",   "Delete",
                          "Left",     "Right",    "Up",        "Down",  "Home",    "End",
                          "Prior",    "Next",     "Insert",    "F1",    "F4",      "F10",
                          "F12",      "Shift_L",  "Control_L", "Alt_L", "Super_L", "Menu",
                          "Num_Lock", "KP_Enter", "KP_1",      "minus", "slash",   "backslash"})
        keys.push_back({k, false});
    const int before = s.quorvel.count_prefix("on_key_pressed: ");
    int sent = 0;
    for (int round = 0; round < 25; ++round)
        for (const auto& [name, shift] : keys) {
            s.x.key(name, shift);
            sent += shift ? 2 : 1;  // the shift key itself is a key press too
        }
    // Num Lock was toggled an even number of times; Caps Lock is left out, since with Shift it
    // would make a "q".
    ASSERT_TRUE(drained(s.quorvel, s.x)) << "the key storm was not handled";
    ++sent;  // the key that marks the drain
    EXPECT_EQ(s.quorvel.count_prefix("on_key_pressed: ") - before, sent)
        << "key presses lost or doubled";
}

struct Storm {
    const char* name;
    void (*send)(Storming&);
    // What the first of the two storms may add to resident memory (0: no bound): for a held
    // stroke its trail. The first may also grow the toolkit's event queue by however far the
    // lock screen fell behind, or set up what the toolkit keeps per key; the second storm must
    // add less than kNoGrowthKib, so that nothing is kept per event.
    long first_kib;
};

void PrintTo(const Storm& s, std::ostream* os) { *os << s.name; }

class InputStorm : public ::testing::TestWithParam<Storm> {};

}  // namespace

TEST_P(InputStorm, IsHandledAndKeepsNothingAndTheBoardStillWorks) {
    const Storm& storm = GetParam();
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();

    // One ordinary stroke first, so that the drawing's one-time set-up is not counted.
    x.stroke(cell_path({{0, 0}, {0, 1}, {0, 2}}));
    ASSERT_TRUE(drained(quorvel, x));
    ASSERT_TRUE(board_reset(x));

    Storming s{x, lock, quorvel};
    long resident[3] = {robust::resident_kib(quorvel.pid()), 0, 0};
    for (int i = 1; i <= 2; ++i) {
        storm.send(s);
        if (HasFatalFailure()) return;
        resident[i] = robust::resident_kib(quorvel.pid());
    }
    EXPECT_TRUE(quorvel.running());
    std::cerr << "resident memory (KiB): " << resident[0] << " at start; " << resident[1] << ", "
              << resident[2] << " after the storms\n";
    if (!robust::kUnderAsan) {
        if (storm.first_kib > 0) {
            EXPECT_LT(resident[1] - resident[0], storm.first_kib) << "KiB kept by the first storm";
        }
        EXPECT_LT(resident[2] - resident[1], kNoGrowthKib) << "KiB kept by the second storm";
    }

    expect_gesture_matches(lock, x);
    x.key("q");
    EXPECT_EQ(quorvel.wait(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Storms, InputStorm,
    ::testing::Values(Storm{"motion_without_button", motion_without_button, 0},
                      Storm{"motion_with_button_held", motion_with_button_held, kTrailBoundKib},
                      Storm{"every_button_in_any_order", every_button_in_any_order, 0},
                      Storm{"key_storm", key_storm, 0}),
    [](const auto& info) { return std::string(info.param.name); });
