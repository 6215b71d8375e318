// The window's pure pieces: cell geometry and the touch test, the clock text, and the
// backlight file protocol (read the first line, echo it, write the new state in place).
#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "Backlight.hpp"
#include "MainWindow.hpp"
#include "unit_capture.hpp"

using namespace quorvel::src;

namespace {

std::string read_file(const std::string& path) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "(unreadable)";
    std::string s(text, length);
    g_free(text);
    return s;
}

void write_file(const std::string& path, const std::string& content) {
    ASSERT_TRUE(g_file_set_contents(path.c_str(), content.data(), content.size(), nullptr));
}

ino_t inode_of(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A fresh directory of the test's own, removed with what it holds.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/unit-board-XXXXXX";
        path_ = g_mkdtemp(name);
    }
    ~TempDir() {
        std::string command = "rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path_;
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? "\\n" : ch == '\t' ? "\\t" : std::string(1, ch);
    return out;
}

struct Written {
    bool was_on;
    std::string out, err;
};

Written switch_backlight(const std::string& path, bool on) {
    unit::StdoutCapture out;
    unit::StderrCapture err;
    bool was_on = write_backlight(path, on);
    return {was_on, out.text(), err.text()};
}

}  // namespace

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
        SCOPED_TRACE(testing::Message() << "size " << c.image_size << " cell (" << c.column << ", "
                                        << c.row << ")");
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
        {0, 0, true},    {39, 0, true},   {40, 0, false},  {-39, 0, true},  {-40, 0, false},
        {0, 39, true},   {0, 40, false},  {0, -39, true},  {0, -40, false}, {24, 32, false},
        {24, 31, true},  {-32, -24, false}, {28, 28, true}, {29, 28, false}, {300, 0, false},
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

// The first line decides whether the light was on: a decimal integer after leading white
// space, greater than 0. The file then holds exactly the new state, in the same inode.
TEST(BacklightProtocol, ReadsTheFirstLineAndWritesTheNewStateInPlace) {
    struct Case {
        const char* content;
        const char* echoed;  // the "read line" echo, null when no line was read
        bool was_on;
    };
    const Case cases[] = {
        {"1\n", "1", true},
        {"0\n", "0", false},
        {"1", "1", true},
        {"0", "0", false},
        {"", nullptr, false},
        {"\n", "", false},
        {"garbage\n", "garbage", false},
        {" 7\n", " 7", true},
        {"\t 2\n", "\t 2", true},
        {"-3\n", "-3", false},
        {"+4\n", "+4", true},
        {"12abc\n", "12abc", true},
        {"0\n1\n", "0", false},
        {"x1\n", "x1", false},
        {"00\n", "00", false},
    };
    TempDir dir;
    const std::string path = dir.file("backlight_power");
    for (const Case& c : cases) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << "content \"" << escaped(c.content)
                                            << "\", switching " << (on ? "on" : "off"));
            write_file(path, c.content);
            ino_t inode = inode_of(path);
            Written w = switch_backlight(path, on);
            EXPECT_EQ(w.was_on, c.was_on);
            EXPECT_EQ(w.out, c.echoed ? "read line: " + std::string(c.echoed) + "\n" : "");
            EXPECT_EQ(w.err, std::string("set screen backlight power: ") + (on ? "1" : "0") + "\n\n");
            EXPECT_EQ(read_file(path), on ? "1\n" : "0\n");
            EXPECT_EQ(inode_of(path), inode);
        }
    }
}

TEST(BacklightProtocol, MissingFileIsReportedAndNotCreated) {
    TempDir dir;
    const std::string path = dir.file("backlight_power");
    for (bool on : {true, false}) {
        Written w = switch_backlight(path, on);
        EXPECT_FALSE(w.was_on);
        EXPECT_EQ(w.out, "");
        EXPECT_EQ(w.err, "file '" + path + "' doesn't exist.\n");
        EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    }
    // A dangling link counts as missing too, and its target is not created.
    const std::string link = dir.file("dangling");
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), link.c_str()), 0);
    Written w = switch_backlight(link, true);
    EXPECT_EQ(w.err, "file '" + link + "' doesn't exist.\n");
    EXPECT_FALSE(g_file_test(dir.file("nowhere").c_str(), G_FILE_TEST_EXISTS));
}

// Files that cannot be read or written as an attribute report their errors around the
// "set" line and return at once; nothing blocks on a FIFO without a writer.
TEST(BacklightProtocol, OddFilesReportErrorsAndDoNotBlock) {
    TempDir dir;
    const std::string directory = dir.file("a-directory");
    const std::string fifo = dir.file("a-fifo");
    ASSERT_EQ(g_mkdir(directory.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {directory, fifo}) {
        SCOPED_TRACE(path);
        Written w = switch_backlight(path, false);
        EXPECT_FALSE(w.was_on);
        EXPECT_EQ(w.out, "");
        const std::string set_line = "set screen backlight power: 0\n\n";
        size_t at = w.err.find(set_line);
        ASSERT_NE(at, std::string::npos) << w.err;
        // The write's failure is reported after the "set" line.
        std::string after = w.err.substr(at + set_line.size());
        EXPECT_NE(after.find(path), std::string::npos) << w.err;
        EXPECT_EQ(after.back(), '\n');
    }
    EXPECT_TRUE(g_file_test(directory.c_str(), G_FILE_TEST_IS_DIR));
}

// A first line far longer than any attribute value is read only up to a bound.
TEST(BacklightProtocol, HugeFirstLineIsReadBounded) {
    TempDir dir;
    const std::string path = dir.file("backlight_power");
    std::string huge = "1" + std::string(1 << 20, '5') + "\n0\n";
    write_file(path, huge);
    Written w = switch_backlight(path, false);
    EXPECT_TRUE(w.was_on);
    ASSERT_GT(w.out.size(), std::string("read line: 15\n").size());
    EXPECT_LT(w.out.size(), size_t{64 * 1024});
    EXPECT_EQ(w.out.rfind("read line: 155", 0), 0u);
    EXPECT_EQ(w.out.back(), '\n');
    EXPECT_EQ(read_file(path), "0\n");
}

// The attribute may be reached through a link: the write goes through to the target, whose
// inode stays, and the link stays a link.
TEST(BacklightProtocol, SymlinkWritesThroughToTheTarget) {
    TempDir dir;
    const std::string target = dir.file("backlight_power");
    const std::string link = dir.file("link");
    write_file(target, "0\n");
    ino_t inode = inode_of(target);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    Written w = switch_backlight(link, true);
    EXPECT_FALSE(w.was_on);
    EXPECT_EQ(w.out, "read line: 0\n");
    EXPECT_EQ(read_file(target), "1\n");
    EXPECT_EQ(inode_of(target), inode);
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}
