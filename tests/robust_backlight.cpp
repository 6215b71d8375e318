// Backlight files that no driver would give: one whose reads fail, binary content, a first line
// of a megabyte, and an endless one. Each switch is reported, reading stays bounded, and the
// dimming cycle goes on (dark after the idle time, light at the next touch). One dark period of
// ten seconds per case; ctest runs the cases side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lockscreen.hpp"
#include "robust.hpp"

using namespace rig;
using Lines = std::vector<std::string>;

namespace {

constexpr int kDarkWithinMs = 60000;
// Far below the sizes fed in: the echo shows that only the start of the line was read.
constexpr size_t kMaxEcho = 64 * 1024;

struct Hostile {
    const char* name;
    // Puts the hostile file at path.
    void (*prepare)(const std::string& path);
    // Error text that each read reports, or null when reading works.
    const char* read_error;
    // Error text that each write reports, or null when writing works.
    const char* write_error;
    // What each switch echoes on stdout, after "read line: " (null: nothing is echoed).
    const char* echo_dark;
    const char* echo_light;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

std::string big_line() { return "1" + std::string(1 << 20, '7') + "\n0\n"; }

class HostileBacklight : public ::testing::TestWithParam<Hostile> {};

bool has_line_with(const Lines& all, const std::string& a, const std::string& b, size_t from = 0) {
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].find(a) != std::string::npos && all[i].find(b) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_P(HostileBacklight, ReportsBoundedAndTheCycleGoesOn) {
    const Hostile& c = GetParam();
    X x;
    LockScreen lock;
    const std::string path = lock.backlight();
    std::filesystem::remove(path);
    c.prepare(path);
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();

    for (const char digit : {'0', '1'}) {
        const std::string set = std::string("set screen backlight power: ") + digit;
        if (digit == '1') {
            auto [cx, cy] = cell_px(2, 2);
            x.click(cx, cy);
        }
        ASSERT_TRUE(quorvel.wait_for_line(set, kDarkWithinMs)) << quorvel.err().substr(0, 4000);
        // The reports of this switch have been written once the next step is printed.
        ASSERT_TRUE(wait_until([&] {
            auto all = quorvel.err_lines();
            return digit == '0' || std::count(all.begin(), all.end(), std::string("reset dark timeout.")) > 1;
        }));
        sleep_ms(200);
        const Lines err = quorvel.err_lines();
        if (c.read_error) {
            EXPECT_TRUE(has_line_with(err, path, c.read_error)) << digit << ": " << quorvel.err();
        }
        if (c.write_error) {
            EXPECT_TRUE(has_line_with(err, path, c.write_error)) << digit << ": " << quorvel.err();
        }
    }
    ASSERT_TRUE(quorvel.running());

    Lines expected;
    for (const char* echo : {c.echo_dark, c.echo_light})
        if (echo) expected.push_back(std::string("read line: ") + echo);
    const std::string out = quorvel.out();
    EXPECT_LT(out.size(), 2 * kMaxEcho) << "more than the start of the line was read";
    Lines echoed = lines(out);
    if (std::string(c.name) == "megabyte_line" && !echoed.empty()) {
        // Only a bounded start of the line is shown, and it is the line's start.
        ASSERT_EQ(echoed.size(), 2u);
        EXPECT_GT(echoed[0].size(), std::string("read line: 17").size());
        EXPECT_EQ(big_line().compare(0, echoed[0].size() - 11, echoed[0], 11), 0);
        echoed[0] = "read line: " + std::string(c.echo_dark);
    }
    EXPECT_EQ(echoed, expected);

    // Still handling input and gestures after both switches.
    x.stroke(cell_path({{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    EXPECT_TRUE(quorvel.wait_for_line("sleep: 2000", 20000)) << quorvel.err().substr(0, 4000);
    std::cerr << "resident memory: " << robust::resident_kib(quorvel.pid()) << " KiB\n";
    x.key("q");
    EXPECT_EQ(quorvel.wait(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backlight, HostileBacklight,
    ::testing::Values(
        // Opens, but every read and write fails (nothing is mapped at offset 0).
        Hostile{"unreadable",
                [](const std::string& path) { ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0); },
                std::strerror(EIO), std::strerror(EIO), nullptr, nullptr},
        Hostile{"binary",
                [](const std::string& path) { write_file(path, std::string("\x7f\x80\xff\x01\tbin\0ary\n1\n", 15)); },
                nullptr, nullptr, "\x7f\x80\xff\x01\tbin", "0"},
        Hostile{"megabyte_line", [](const std::string& path) { write_file(path, big_line()); }, nullptr,
                nullptr, "(start of the line)", "0"},
        // Reads never end: only a bounded start can be taken, and writing succeeds.
        Hostile{"endless",
                [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
                nullptr, nullptr, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });
