// The backlight file protocol in process, where its answer (was the light on?) can be seen:
// how the first line is read and echoed, what each kind of broken file reports and where, and
// that the new state is written in place. Every file case is a row of one table; the end-to-end
// tests keep only the cases that need the real program's dimming cycle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Backlight.hpp"
#include "rig.hpp"
#include "unit_capture.hpp"

using namespace std::string_literals;
using rig::read_file;
using rig::write_file;

namespace {

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? "\\n" : ch == '\t' ? "\\t" : std::string(1, ch);
    return out;
}

// A fresh directory of the test's own, removed with what it holds.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/unit-backlight-XXXXXX";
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

void link_to(const char* target, const std::string& path) {
    ASSERT_EQ(symlink(target, path.c_str()), 0) << path;
}

struct FileCase {
    const char* name;
    // What the attribute's path holds: a regular file with content, or what prepare puts there.
    std::string content;
    void (*prepare)(const std::string& path);
    bool was_on;
    // What follows "read line: " on stdout; null when no line is echoed. With echo_bounded the
    // echo only starts with it and stays far below the line's length.
    const char* echo;
    bool echo_bounded;
    // The errors reported before the "set" line (reading) and after it (writing), 0 for none;
    // missing: the file is reported absent and nothing else happens.
    int read_error;
    int write_error;
    bool missing;
    // Checks what the switch left at path; null: a regular file that holds the new state in
    // the same inode.
    void (*left)(const std::string& path, bool on);
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

FileCase text(const char* name, std::string content, bool was_on, const char* echo) {
    return {name, std::move(content), nullptr, was_on, echo, false, 0, 0, false, nullptr};
}

const std::string kMegabyteLine = "1" + std::string(1 << 20, '5') + "\n0\n";

const FileCase kFileCases[] = {
    // The first line decides: a decimal integer after leading white space, greater than 0.
    text("one", "1\n", true, "1"),
    text("zero", "0\n", false, "0"),
    text("one_without_newline", "1", true, "1"),
    text("zero_without_newline", "0", false, "0"),
    text("empty", "", false, nullptr),
    text("empty_line", "\n", false, ""),
    text("empty_first_line", "\n1\n", false, ""),
    text("word", "garbage\n", false, "garbage"),
    text("leading_space", " 7\n", true, " 7"),
    text("leading_tab_and_space", "\t 2\n", true, "\t 2"),
    text("number_and_words", "  7 volts\nsecond\n", true, "  7 volts"),
    text("negative", "-3\n", false, "-3"),
    text("plus_sign", "+4\n", true, "+4"),
    text("digits_then_letters", "12abc\n", true, "12abc"),
    text("letter_then_digit", "x1\n", false, "x1"),
    text("hexadecimal", "0x1\n", false, "0x1"),
    text("double_zero", "00\n", false, "00"),
    text("second_line_ignored", "0\n1\n", false, "0"),
    // Shown up to its NUL byte, like any C string.
    text("binary", "\x7f\x80\xff\x01\tbin\0ary\n1\n"s, false, "\x7f\x80\xff\x01\tbin"),
    // A first line far longer than any attribute value is read only up to a bound.
    {"megabyte_line", kMegabyteLine, nullptr, true, "155", true, 0, 0, false, nullptr},

    {"missing", "", [](const std::string&) {}, false, nullptr, false, 0, 0, true,
     [](const std::string& path, bool) {
         EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << "the file was created";
     }},
    // A dangling link counts as missing too, and its target is not created.
    {"dangling_link", "",
     [](const std::string& path) { link_to((path + ".nowhere").c_str(), path); }, false, nullptr,
     false, 0, 0, true,
     [](const std::string& path, bool) {
         EXPECT_FALSE(g_file_test((path + ".nowhere").c_str(), G_FILE_TEST_EXISTS));
     }},
    // The attribute may be reached through a link: the write goes through to the target,
    // whose inode stays, and the link stays a link.
    {"link_to_the_file", "",
     [](const std::string& path) {
         write_file(path + ".target", "0\n");
         link_to((path + ".target").c_str(), path);
     },
     false, "0", false, 0, 0, false,
     [](const std::string& path, bool on) {
         EXPECT_EQ(read_file(path + ".target"), on ? "1\n" : "0\n");
         struct stat st {};
         ASSERT_EQ(lstat(path.c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
     }},
    {"directory", "", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); },
     false, nullptr, false, EISDIR, EISDIR, false,
     [](const std::string& path, bool) {
         EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_DIR));
     }},
    // Nothing at the other end: reading finds no line and writing fails at once, not hangs.
    {"fifo_without_peer", "",
     [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false, nullptr,
     false, 0, ENXIO, false, [](const std::string&, bool) {}},
    // Opens, but every read and write fails (nothing is mapped at offset 0).
    {"unreadable", "", [](const std::string& path) { link_to("/proc/self/mem", path); }, false,
     nullptr, false, EIO, EIO, false, [](const std::string&, bool) {}},
    // Reads never end (NUL bytes: an empty line); every write fails for want of space.
    {"device_full", "", [](const std::string& path) { link_to("/dev/full", path); }, false, "",
     true, 0, ENOSPC, false, [](const std::string&, bool) {}},
    // Reads never end; writing succeeds.
    {"endless", "", [](const std::string& path) { link_to("/dev/zero", path); }, false, "", true, 0,
     0, false, [](const std::string&, bool) {}},
};

class BacklightFile : public ::testing::TestWithParam<FileCase> {};

}  // namespace

TEST_P(BacklightFile, SwitchReadsReportsAndWritesInPlace) {
    const FileCase& c = GetParam();
    for (bool on : {true, false}) {
        SCOPED_TRACE(testing::Message() << "content \"" << escaped(c.content.substr(0, 40))
                                        << "\", switching " << (on ? "on" : "off"));
        TempDir dir;
        const std::string path = dir.file("backlight_power");
        if (c.prepare)
            c.prepare(path);
        else
            write_file(path, c.content);
        if (testing::Test::HasFatalFailure()) return;
        const ino_t inode = inode_of(path);

        unit::StdoutCapture out_capture;
        unit::StderrCapture err_capture;
        const bool was_on = quorvel::src::write_backlight(path, on);
        const std::string out = out_capture.text(), err = err_capture.text();

        EXPECT_EQ(was_on, c.was_on);
        if (!c.echo) {
            EXPECT_EQ(out, "");
        } else if (c.echo_bounded) {
            EXPECT_EQ(out.rfind("read line: "s + c.echo, 0), 0u) << escaped(out.substr(0, 40));
            EXPECT_LT(out.size(), size_t{64 * 1024});
            EXPECT_EQ(out.back(), '\n');
        } else {
            EXPECT_EQ(out, "read line: "s + c.echo + "\n");
        }

        if (c.missing) {
            EXPECT_EQ(err, "file '" + path + "' doesn't exist.\n");
        } else {
            // [the read's report] "set screen backlight power: N", an empty line, [the write's].
            const std::vector<std::string> lines = rig::lines(err);
            const std::string set = "set screen backlight power: "s + (on ? "1" : "0");
            auto reports = [&](const std::string& line, int error) {
                return line.find(path) != std::string::npos &&
                       line.find(std::strerror(error)) != std::string::npos;
            };
            size_t at = 0;
            if (c.read_error) {
                ASSERT_GE(lines.size(), 1u) << err;
                EXPECT_TRUE(reports(lines[at++], c.read_error)) << err;
            }
            ASSERT_GE(lines.size(), at + 2) << err;
            EXPECT_EQ(lines[at++], set) << err;
            EXPECT_EQ(lines[at++], "") << err;
            if (c.write_error) {
                ASSERT_GE(lines.size(), at + 1) << err;
                EXPECT_TRUE(reports(lines[at++], c.write_error)) << err;
            }
            EXPECT_EQ(lines.size(), at) << err;
            EXPECT_EQ(err.back(), '\n');
        }

        if (c.left) {
            c.left(path, on);
        } else {
            EXPECT_EQ(read_file(path), on ? "1\n" : "0\n");
            EXPECT_EQ(inode_of(path), inode) << "replaced instead of rewritten";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BacklightFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });
