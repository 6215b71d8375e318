// Gesture capture on the real lock screen with real pointer input: which motion touches a cell,
// what an unmatched gesture leaves on the board and for how long, how a later stroke continues
// it, what a pause or another button does, and the trail's pixels.
#include "e2e_gestures.hpp"

using namespace gestures;

namespace {

// Board pixels between cells: at least 54 px from every cell centre, so they touch nothing.
constexpr int kGap01 = (cell_centre(0) + cell_centre(1)) / 2;
constexpr int kGap12 = (cell_centre(1) + cell_centre(2)) / 2;
constexpr std::pair<int, int> kGapNearFirstCell{kGap01, kGap01};
constexpr std::pair<int, int> kGapMiddle{kGap12, kGap12};

bool any_line_starts(const Child& child, const std::string& prefix) {
    return child.count_prefix(prefix) > 0;
}

// Nothing was run: the matcher printed nothing and started nothing.
void expect_nothing_run(LockScreen& lock) {
    EXPECT_FALSE(any_line_starts(lock.child(), "execute: ")) << lock.child().err();
    EXPECT_FALSE(any_line_starts(lock.child(), "prompt: ")) << lock.child().err();
    EXPECT_TRUE(lock.ludrin_words().empty());
}

class GestureBoard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lock.start_shown(x)) << lock.child().err(); }
    X x;
    LockScreen lock;
};

// ---- the touch test ---------------------------------------------------------------------------

struct Probe {
    int dx, dy;  // where the one motion event lands, from the first cell's centre
    bool touches_first_cell;
    const char* label;
};
std::ostream& operator<<(std::ostream& os, const Probe& p) { return os << p.label; }

// The touch radius is 40, strictly.
static_assert(kTouchRadius == 40);
const Probe kProbes[] = {
    {39, 0, true, "right_39"},       {40, 0, false, "right_40"},       {-39, 0, true, "left_39"},
    {-40, 0, false, "left_40"},      {0, 39, true, "below_39"},        {0, 40, false, "below_40"},
    {28, 28, true, "diagonal_39_6"}, {29, 28, false, "diagonal_40_3"},
};

class TouchBoundary : public GestureBoard, public ::testing::WithParamInterface<Probe> {};

TEST_P(TouchBoundary, StrictRadiusAroundTheCentre) {
    const Probe& p = GetParam();
    auto [gx, gy] = board_px(kGapNearFirstCell.first, kGapNearFirstCell.second);
    auto [px, py] = board_px(cell_centre(0) + p.dx, cell_centre(0) + p.dy);
    x.move(gx, gy);
    x.press(1);
    x.move(px, py);
    ASSERT_TRUE(handled_so_far(lock, x));
    // The trail is painted over the cells, so the dot shows, touch or not: the motion event
    // did arrive while drawing.
    EXPECT_EQ(x.pixel(px, py), kTrailCore) << "the motion event left no trail dot";
    // The one dot lies at least 38 px from the cell's centre, so the centre shows the cell.
    auto [cx, cy] = cell_px(0, 0);
    EXPECT_EQ(x.pixel(cx, cy), p.touches_first_cell ? kActiveCentre : kInactiveCentre);
    x.release(1);
    ASSERT_TRUE(handled_so_far(lock, x));
    expect_nothing_run(lock);
}

INSTANTIATE_TEST_SUITE_P(FirstCell, TouchBoundary, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- gestures that match nothing --------------------------------------------------------------

struct Unmatched {
    const char* name;
    Points cells;
    const char* board;  // the cells left active, rows top to bottom
};
std::ostream& operator<<(std::ostream& os, const Unmatched& u) { return os << u.name; }

const Unmatched kUnmatched[] = {
    {"sleep_reversed", {{1, 2}, {2, 2}, {2, 1}, {1, 1}}, "..../.##./.##./...."},
    {"sleep_counter_clockwise", {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, "..../.##./.##./...."},
    {"sleep_one_extra_cell", {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}, "..../.##./###./...."},
    {"shutdown_reversed", {{3, 0}, {2, 1}, {1, 1}, {0, 0}}, "#..#/.##./..../...."},
    {"hide_without_its_last_cell", {{0, 0}, {1, 1}, {2, 2}}, "#.../.#../..#./...."},
    {"top_row", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, "####/..../..../...."},
    {"left_column", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, "#.../#.../#.../#..."},
};

class UnmatchedGesture : public GestureBoard, public ::testing::WithParamInterface<Unmatched> {};

TEST_P(UnmatchedGesture, RunsNothingAndLingers) {
    const Unmatched& u = GetParam();
    x.stroke(cell_path(u.cells));
    ASSERT_TRUE(handled_so_far(lock, x));
    expect_nothing_run(lock);
    EXPECT_EQ(after_release(lock.child()), std::vector<std::string>{});
    // Read before the gesture time-out can have reset the board (1000 ms after the last hit).
    EXPECT_EQ(board_map(x), u.board);
}

INSTANTIATE_TEST_SUITE_P(Each, UnmatchedGesture, ::testing::ValuesIn(kUnmatched),
                         [](const auto& info) { return std::string(info.param.name); });

// An unmatched gesture stays on the board, cells and trail, until the gesture time-out after
// its last cell hit (1000 ms), then the board resets by itself.
TEST_F(GestureBoard, UnmatchedGestureLingersThenResets) {
    // A "Z" over the board: top row, back along the diagonal, bottom row.
    const Points z{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
    const std::string lingering = "####/..#./.#../####";
    x.stroke(cell_path(z));
    auto last_hit = Clock::now();  // the stroke's last motion events are on its last cell

    EXPECT_TRUE(wait_until([&] { return board_map(x) == lingering; }, 800, 10))
        << "not lingering shortly after the release: " << board_map(x);
    EXPECT_GT(trail_pixels(x, 120, 70, 24, 16), 100) << "no trail between the first two cells";
    EXPECT_LT(ms_since(last_hit), 900) << "too slow to see the lingering board (loaded machine?)";
    if (shots_dir()) x.screenshot(std::string(shots_dir()) + "/screenshot-gesture.png");

    ASSERT_TRUE(wait_until([&] { return board_idle(x); }, 3000, 10))
        << "the board did not reset: " << board_map(x) << ", trail " << trail_pixels(x);
    EXPECT_GE(ms_since(last_hit), 900) << "the board reset before the gesture time-out";
    expect_nothing_run(lock);
}

// A stroke begun while an unmatched gesture lingers continues it, so a built-in gesture drawn
// right after a failed attempt does not match; drawn again after the reset, it does.
TEST_F(GestureBoard, StrokeWhileLingeringContinuesTheGesture) {
    x.stroke(cell_path({{0, 0}, {1, 0}}));
    x.stroke(cell_path(kSleepCells));
    ASSERT_TRUE(handled_so_far(lock, x));
    EXPECT_EQ(board_map(x), "##../.##./.##./....") << "the first stroke's cells were dropped";
    expect_nothing_run(lock);

    ASSERT_TRUE(wait_until([&] { return board_idle(x); }, 3000, 10)) << board_map(x);
    x.stroke(cell_path(kSleepCells));
    EXPECT_TRUE(lock.child().wait_for_line("sleep: 2000", 10000)) << lock.child().err();
}

// ---- a pause during a stroke -----------------------------------------------------------------

// The sleep gesture with a detour between its second and third cell through board pixels that
// touch nothing. Held still on the detour for the gesture time-out, the stroke ends there: the
// board resets, the rest of the stroke draws and touches nothing, its release runs nothing.
class PausedStroke : public GestureBoard, public ::testing::WithParamInterface<bool> {};

TEST_P(PausedStroke, PauseEndsTheStroke) {
    const bool pause = GetParam();
    // The detour goes 54 px to the right of the second cell and down to the gap between rows.
    const int detour = cell_centre(2) + 54, between_rows = kGap12;
    const Points before_pause{cell_px(1, 1), cell_px(2, 1), board_px(detour, cell_centre(1))};
    const Points after_pause{board_px(detour, cell_centre(1)), board_px(detour, between_rows),
                             cell_px(2, 2), cell_px(1, 2)};

    x.move(before_pause[0].first, before_pause[0].second);
    x.press(1);
    x.move_through(before_pause);
    if (pause) {
        ASSERT_TRUE(handled_so_far(lock, x));
        EXPECT_EQ(board_map(x), "..../.##./..../....");
        EXPECT_TRUE(wait_until([&] { return board_idle(x); }, 3000, 10))
            << "still stroking after a pause: " << board_map(x);
    }
    x.move_through(after_pause);
    x.release(1);

    if (!pause) {
        EXPECT_TRUE(lock.child().wait_for_line("sleep: 2000", 10000))
            << "the detour itself spoils the gesture: " << lock.child().err();
        return;
    }
    ASSERT_TRUE(handled_so_far(lock, x));
    EXPECT_TRUE(board_idle(x)) << "motion after the pause drew: " << board_map(x) << ", trail "
                               << trail_pixels(x);
    expect_nothing_run(lock);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, PausedStroke, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "paused" : "continuous"; });

// ---- other buttons ---------------------------------------------------------------------------

class OtherButton : public GestureBoard, public ::testing::WithParamInterface<int> {};

TEST_P(OtherButton, DrawsAndRunsNothing) {
    const int button = GetParam();
    x.stroke(cell_path(kSleepCells), button);
    ASSERT_TRUE(handled_so_far(lock, x));
    EXPECT_EQ(lock.child().count_prefix("on_button_pressed: " + std::to_string(button) + ","), 3)
        << "the press (board and window) and the release are not all reported";
    EXPECT_TRUE(board_idle(x)) << board_map(x) << ", trail " << trail_pixels(x);
    expect_nothing_run(lock);

    // Nothing was left half begun: a button-1 stroke right after is a fresh gesture.
    x.stroke(cell_path(kSleepCells));
    EXPECT_TRUE(lock.child().wait_for_line("sleep: 2000", 10000)) << lock.child().err();
}

INSTANTIATE_TEST_SUITE_P(MiddleAndRight, OtherButton, ::testing::Values(2, 3),
                         [](const auto& info) { return "button_" + std::to_string(info.param); });

// ---- the trail -------------------------------------------------------------------------------

// One motion event gives one dot: a core of radius 4 in the inner colour over a disc of
// radius 6 in the outer colour, on the board's panel.
TEST_F(GestureBoard, TrailDotHasBothColours) {
    auto [sx, sy] = board_px(kGapMiddle.first, kGapMiddle.second);
    auto [dx, dy] = board_px(kGapNearFirstCell.first, kGapNearFirstCell.second);
    x.move(sx, sy);
    x.press(1);
    x.move(dx, dy);
    ASSERT_TRUE(handled_so_far(lock, x));

    struct Expect {
        int ox, oy;
        Rgb colour;
    };
    const Expect expected[] = {
        {0, 0, kTrailCore},   {3, 0, kTrailCore},  {-3, 0, kTrailCore},  {0, 3, kTrailCore},
        {0, -3, kTrailCore},  {5, 0, kTrailRing},  {-5, 0, kTrailRing},  {0, 5, kTrailRing},
        {0, -5, kTrailRing},  {7, 0, kBoardPanel}, {-7, 0, kBoardPanel}, {0, 7, kBoardPanel},
        {0, -7, kBoardPanel},
    };
    for (const auto& e : expected)
        EXPECT_EQ(x.pixel(dx + e.ox, dy + e.oy), e.colour) << "at offset " << e.ox << "," << e.oy;
    x.release(1);
}

// The trail stays whole over the cells it touched: what the lock screen draws when a cell turns
// active (picture, then the whole trail again) is what stays on the screen, with no gap where
// the finger entered the cell.
TEST_F(GestureBoard, TrailIsUnbrokenOverTouchedCells) {
    x.stroke(cell_path({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    ASSERT_TRUE(handled_so_far(lock, x));
    sleep_ms(100);  // let the toolkit's own repaint of the changed cells run, as it does
    // From 8 px right of the first centre to the last centre, along the row of centres.
    const int from = cell_centre(0) + 8, to = cell_centre(kCells - 1);
    auto line = x.area(kBoardX + from, kBoardY + cell_centre(0), to - from + 1, 1);
    std::string gaps;
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] != kTrailCore && line[i] != kTrailRing) gaps += " " + std::to_string(from + i);
    EXPECT_EQ(gaps, "") << "board pixels on the stroke's line without trail";
}

}  // namespace
