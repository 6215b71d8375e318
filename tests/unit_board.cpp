// The window's pure pieces: cell geometry, the board's place and the touch test, and the clock
// text.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MainWindow.hpp"

using namespace quorvel::src;

// Checks free geometry and clock functions, and then a Board, against numbers written out in the
// tables, with no window involved. The Board touch test rests on the geometry tests: placed_board
// fills its cells through cell_location and cell_centre, so a wrong centre shows up there as a
// missed touch. Every test builds its own Config or Board and depends on no other test. Within a
// Board test the order of steps does matter, because touched cells and trail points pile up until
// clear_gesture or new_gesture_lists drops them.
TEST(BoardGeometry, DefaultCellsSitOnA108PixelStep) {
    Config config;
    // The step is the 80-pixel image plus 28 pixels of spacing, counted from the margin: column 2
    // starts at 38 + 2 * 108 = 254, and its centre lies 40 further on, at 294.
    const int location[] = {38, 146, 254, 362};
    const int centre[] = {78, 186, 294, 402};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(testing::Message() << "cell (" << column << ", " << row << ")");
            GesturePoint l = cell_location(config, column, row);
            GesturePoint c = cell_centre(config, column, row);
            EXPECT_EQ(l.x, location[column]);
            EXPECT_EQ(l.y, location[row]);
            EXPECT_EQ(c.x, centre[column]);
            EXPECT_EQ(c.y, centre[row]);
        }
    }
    // The last cell leaves the same 38-pixel margin on the far side of the 480-pixel board.
    GesturePoint last = cell_location(config, 3, 3);
    // In numbers: 362 + 80 = 442, and 480 - 442 leaves 38.
    EXPECT_EQ(config.get_board_size() - (last.x + config.get_image_size()), 38);
}

TEST(BoardGeometry, CentreIsLocationPlusHalfTheImageTruncated) {
    struct Case {
        int margin, image_size, spacing, column, row;
        GesturePoint location, centre;
    };
    // Odd sizes show the truncation. With size 81 the step is 81 + 28 = 109, so column 2 starts at
    // 38 + 218 = 256, and half of 81 counts as 40, giving 296. With size 1 the half is 0, and
    // centre and location coincide.
    const Case cases[] = {
        {38, 81, 28, 0, 0, {38, 38}, {78, 78}},
        {38, 81, 28, 2, 1, {256, 147}, {296, 187}},
        {10, 1, 0, 3, 2, {13, 12}, {13, 12}},
        {0, 50, 10, 1, 3, {60, 180}, {85, 205}},
    };
    for (const Case& c : cases) {
        Config config;
        config.set_margin(c.margin);
        config.set_image_size(c.image_size);
        config.set_spacing(c.spacing);
        GesturePoint l = cell_location(config, c.column, c.row);
        GesturePoint centre = cell_centre(config, c.column, c.row);
        SCOPED_TRACE(testing::Message()
                     << "size " << c.image_size << " cell (" << c.column << ", " << c.row << ")");
        EXPECT_EQ(l.x, c.location.x);
        EXPECT_EQ(l.y, c.location.y);
        EXPECT_EQ(centre.x, c.centre.x);
        EXPECT_EQ(centre.y, c.centre.y);
    }
}

// The board keeps its configured place (right of the labels) on every screen that holds it
// there; otherwise it goes to the far corner, and on a screen smaller than itself to the origin.
TEST(BoardGeometry, BoardGoesWhereAllOfItFitsOnTheScreen) {
    struct Case {
        int width, height;
        GesturePoint at;
    };
    const Case cases[] = {
        {800, 480, {320, 0}}, {1024, 768, {320, 0}},   {480, 800, {0, 320}}, {799, 480, {319, 0}},
        {800, 479, {320, 0}}, {600, 1024, {120, 544}}, {400, 300, {0, 0}},
    };
    const Config config;
    for (const Case& c : cases) {
        const GesturePoint at = board_place(config, c.width, c.height);
        EXPECT_EQ(at.x, c.at.x) << c.width << "x" << c.height;
        EXPECT_EQ(at.y, c.at.y) << c.width << "x" << c.height;
    }
}

// A touch counts strictly inside the radius: 39 pixels away touches, exactly 40 does not.
TEST(BoardGeometry, TouchIsStrictlyWithinTheRadius) {
    const GesturePoint centre{186, 294};
    struct Case {
        int dx, dy;
        bool inside;
    };
    // The diagonal rows tell a round area from a square one: (24, 32) is exactly 40 away, as 576 +
    // 1024 = 1600, and stays outside, while (24, 31) gives 1537 and is inside. (28, 28) gives
    // 1568, just inside; (29, 28) gives 1625, just outside.
    const Case cases[] = {
        {0, 0, true},   {39, 0, true},     {40, 0, false}, {-39, 0, true},  {-40, 0, false},
        {0, 39, true},  {0, 40, false},    {0, -39, true}, {0, -40, false}, {24, 32, false},
        {24, 31, true}, {-32, -24, false}, {28, 28, true}, {29, 28, false}, {300, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(within_radius(centre.x + c.dx, centre.y + c.dy, centre, 40), c.inside)
            << "offset (" << c.dx << ", " << c.dy << ")";
    // The strict comparison means that a radius of 0 matches nothing, not even the centre itself,
    // while 1 is enough for the centre.
    EXPECT_FALSE(within_radius(centre.x, centre.y, centre, 0));
    EXPECT_TRUE(within_radius(centre.x, centre.y, centre, 1));
}

TEST(Clock, FormatsHoursAndMinutesOnATwentyFourHourClock) {
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    // Seconds are cut off, not rounded: 23:59:59 still reads 23:59. Single digits are padded with
    // a zero, and hour 0 stays 00.
    for (const Case& c : {Case{9, 5, 0, "09:05"}, Case{0, 0, 0, "00:00"}, Case{23, 59, 59, "23:59"},
                          Case{12, 0, 59, "12:00"}, Case{13, 10, 30, "13:10"}}) {
        std::tm time{};
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        // The date fields are filled in to show that nothing of them gets into the text.
        time.tm_year = 124;
        time.tm_mday = 31;
        time.tm_mon = 11;
        EXPECT_EQ(format_clock(time), c.text);
    }
}

TEST(Clock, AimsAtTheMinutesTurn) {
    struct Case {
        int second, millisecond, ms;
    };
    // The wait is 60000 ms less the time already gone: 30 s and 250 ms leave 29750. Second 60,
    // which std::tm allows for a leap second, would give 0 or, with 500 ms more, -500; the result
    // is held at 1 or above, so a timer set from it still has a positive delay.
    for (const Case& c : {Case{0, 0, 60000}, Case{40, 0, 20000}, Case{59, 999, 1},
                          Case{30, 250, 29750}, Case{60, 0, 1}, Case{60, 500, 1}}) {
        EXPECT_EQ(ms_to_minute_turn(c.second, c.millisecond), c.ms)
            << c.second << " s " << c.millisecond << " ms";
    }
}

// ---- the board's state -----------------------------------------------------------------------

namespace {

// A default board with its cells placed as the window places them.
std::unique_ptr<Board> placed_board(const Config& config) {
    auto board = std::make_unique<Board>(config.get_matrix(), config.get_board_size());
    // x is the column and y the row, in the same order for set_cell, the gesture point and both
    // geometry calls. Swapping them in just one place would separate a cell's identity from its
    // position.
    for (int x = 0; x < config.get_matrix(); ++x)
        for (int y = 0; y < config.get_matrix(); ++y) {
            auto cell = std::make_shared<GestureImage>();
            cell->set_gesture_point({x, y});
            cell->set_location(cell_location(config, x, y));
            cell->set_conter_point(cell_centre(config, x, y));
            board->set_cell(x, y, cell);
        }
    return board;
}

// Reduces the touched list to plain (column, row) pairs in list order, so a whole stroke can be
// compared in one expectation.
std::vector<std::pair<int, int>> touched_cells(const Board& board) {
    std::vector<std::pair<int, int>> cells;
    for (const auto& cell : *board.touched())
        cells.emplace_back(cell->get_gesture_point().x, cell->get_gesture_point().y);
    return cells;
}

}  // namespace

TEST(BoardState, IsDerivedFromTheStrokeAndThePendingGesture) {
    Board board(4, 480);
    struct Case {
        bool stroking, pending;
        Board::State state;
    };
    // A running stroke outranks a pending gesture: with both flags set the state is Stroking, and
    // Lingering needs the pending flag alone. One board serves all rows, so both flags are set
    // anew each time.
    for (const Case& c :
         {Case{false, false, Board::State::Idle}, Case{true, false, Board::State::Stroking},
          Case{true, true, Board::State::Stroking}, Case{false, true, Board::State::Lingering}}) {
        board.set_stroking(c.stroking);
        board.set_pending(c.pending);
        EXPECT_EQ(board.state(), c.state) << c.stroking << c.pending;
    }
}

TEST(BoardState, CellsAreColumnMajorAndNothingLiesOffTheBoard) {
    Config config;
    auto board = placed_board(config);
    ASSERT_EQ(board->cells()->size(), 16u);
    // With four rows to a column, cell (x, y) sits at index x * 4 + y: (0, 1) at 1 and (1, 0) at
    // 4.
    EXPECT_EQ((*board->cells())[1]->get_gesture_point(), (GesturePoint{0, 1}));
    EXPECT_EQ((*board->cells())[4]->get_gesture_point(), (GesturePoint{1, 0}));
    // Both coordinates need their own range check: by the index alone, (0, 4) would land on 4,
    // which belongs to (1, 0).
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}}) {
        EXPECT_EQ(board->cell(x, y), nullptr) << x << "," << y;
        board->set_cell(x, y, std::make_shared<GestureImage>());  // ignored
    }
    EXPECT_EQ(board->cells()->size(), 16u);
    // Clearing empties the slots but keeps their number, so lookups by index still fit the board
    // and yield null.
    board->clear_cells();
    EXPECT_EQ(board->cells()->size(), 16u);
    EXPECT_EQ(board->cell(2, 2), nullptr);
}

TEST(BoardState, TouchesActivateEachCellOnceInTouchOrder) {
    Config config;
    auto board = placed_board(config);
    struct Step {
        int x, y;
        bool hit, newly;
    };
    // Centres lie at 78, 186, 294, 402; the radius is 40 (strictly closer counts).
    const Step steps[] = {
        {186, 186, true, true},    // (1, 1)
        {200, 200, true, false},   // (1, 1) again: a hit, not a new cell
        {240, 186, false, false},  // between two cells
        {294, 147, true, true},    // (2, 1), 39 px above its centre
        {294, 146, false, false},  // 40 px: outside
        {186, 186, true, false},   // back over (1, 1)
        {78, 402, true, true},     // (0, 3)
    };
    // The steps form one stroke on one board, so a row's newly flag depends on the rows before it.
    // (200, 200) is 14 off in both directions, 392 against 1600 squared, and hits an already
    // active cell; (240, 186) is 54 from either neighbour.
    for (const Step& s : steps) {
        const Board::Touch touch = board->touch(s.x, s.y, config.get_sensitive_radius());
        EXPECT_EQ(touch.cell != nullptr, s.hit) << s.x << "," << s.y;
        EXPECT_EQ(touch.newly_touched, s.newly) << s.x << "," << s.y;
    }
    EXPECT_EQ(touched_cells(*board), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {0, 3}}));
    EXPECT_TRUE(board->cell(2, 1)->get_active());

    // A reset empties the lists in place (a running command holds them) and every cell is idle.
    auto held = board->touched();
    board->add_trail_point({1, 2});
    board->clear_gesture();
    EXPECT_TRUE(held->empty());
    EXPECT_TRUE(board->trail()->empty());
    for (const auto& cell : *board->cells()) EXPECT_FALSE(cell->get_active());
    // Unlike the reset above, this puts a different list in place, so whoever still holds the old
    // one no longer sees the board's new touches.
    board->new_gesture_lists();
    EXPECT_NE(board->touched(), held);
}

TEST(BoardState, DotsNearAnAreaAreTheVisibleOnesInTrailOrder) {
    Board board(4, 480);
    using Dots = std::vector<std::pair<uint32_t, GesturePoint>>;
    // Index: 0 (10,10), 1 (100,100), 2 (10,10) again, hiding 0; 3 (-20, 5) off the board;
    // 4 (479, 479) in the last bucket.
    for (GesturePoint p : {GesturePoint{10, 10}, {100, 100}, {10, 10}, {-20, 5}, {479, 479}})
        board.add_trail_point(p);
    Dots dots;
    board.dots_near(BoardRect{0, 0, 20, 20}, 6, dots);
    EXPECT_EQ(dots, (Dots{{2, {10, 10}}}));
    board.dots_near(BoardRect{0, 0, 20, 20}, 26, dots);
    EXPECT_EQ(dots, (Dots{{2, {10, 10}}, {3, {-20, 5}}}));
    board.dots_near(BoardRect{0, 0, 480, 480}, 6, dots);
    EXPECT_EQ(dots, (Dots{{1, {100, 100}}, {2, {10, 10}}, {4, {479, 479}}}));
    // A disc that only touches the area's edge does not overlap it.
    board.dots_near(BoardRect{106, 100, 10, 10}, 6, dots);
    EXPECT_TRUE(dots.empty());

    // The index follows the trail as it grows, and starts again when it is emptied or replaced.
    board.add_trail_point({100, 100});
    board.dots_near(BoardRect{95, 95, 10, 10}, 6, dots);
    EXPECT_EQ(dots, (Dots{{5, {100, 100}}}));
    board.clear_gesture();
    board.add_trail_point({12, 12});
    board.dots_near(BoardRect{0, 0, 480, 480}, 6, dots);
    EXPECT_EQ(dots, (Dots{{0, {12, 12}}}));
    board.new_gesture_lists();
    board.dots_near(BoardRect{0, 0, 480, 480}, 6, dots);
    EXPECT_TRUE(dots.empty());

    // A trail emptied and grown back to the length the index had seen (a one-dot tap, its
    // time-out, the next attempt's first dot) is the new dots only.
    board.add_trail_point({300, 300});
    board.clear_gesture();
    board.add_trail_point({40, 40});
    board.dots_near(BoardRect{0, 0, 480, 480}, 6, dots);
    EXPECT_EQ(dots, (Dots{{0, {40, 40}}}));
}
