// The window's pure pieces: cell geometry and the touch test, and the clock text.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "MainWindow.hpp"

using namespace quorvel::src;

TEST(BoardGeometry, DefaultCellsSitOnA108PixelStep) {
    Config config;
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
    EXPECT_EQ(config.get_board_size() - (last.x + config.get_image_size()), 38);
}

TEST(BoardGeometry, CentreIsLocationPlusHalfTheImageTruncated) {
    struct Case {
        int margin, image_size, spacing, column, row;
        GesturePoint location, centre;
    };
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

// A touch counts strictly inside the radius: 39 pixels away touches, exactly 40 does not.
TEST(BoardGeometry, TouchIsStrictlyWithinTheRadius) {
    const GesturePoint centre{186, 294};
    struct Case {
        int dx, dy;
        bool inside;
    };
    const Case cases[] = {
        {0, 0, true},   {39, 0, true},     {40, 0, false}, {-39, 0, true},  {-40, 0, false},
        {0, 39, true},  {0, 40, false},    {0, -39, true}, {0, -40, false}, {24, 32, false},
        {24, 31, true}, {-32, -24, false}, {28, 28, true}, {29, 28, false}, {300, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(within_radius(centre.x + c.dx, centre.y + c.dy, centre, 40), c.inside)
            << "offset (" << c.dx << ", " << c.dy << ")";
    EXPECT_FALSE(within_radius(centre.x, centre.y, centre, 0));
    EXPECT_TRUE(within_radius(centre.x, centre.y, centre, 1));
}

TEST(Clock, FormatsHoursAndMinutesOnATwentyFourHourClock) {
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    for (const Case& c : {Case{9, 5, 0, "09:05"}, Case{0, 0, 0, "00:00"}, Case{23, 59, 59, "23:59"},
                          Case{12, 0, 59, "12:00"}, Case{13, 10, 30, "13:10"}}) {
        std::tm time{};
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        time.tm_year = 124;
        time.tm_mday = 31;
        time.tm_mon = 11;
        EXPECT_EQ(format_clock(time), c.text);
    }
}
