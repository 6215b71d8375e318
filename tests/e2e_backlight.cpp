// Dimming as the device sees it: the real lock screen left idle writes the backlight file off,
// the next touch writes it on, and a missing or broken file is reported at each switch without
// stopping the cycle. The dark time-out is fixed at ten seconds, so every case here waits that
// long; ctest runs them side by side. What each kind of file reports is tested in process
// (unit_backlight.cpp); the broken files here are the ones where the program itself is at stake.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bus.hpp"
#include "lockscreen.hpp"

using namespace rig;
using Lines = std::vector<std::string>;

namespace {

const std::string kOff = "set screen backlight power: 0";
const std::string kOn = "set screen backlight power: 1";
// Load only ever delays a time-out, so the lower bound holds; the upper one is generous.
constexpr int kDarkAtLeastMs = 9500;
constexpr int kDarkWithinMs = 40000;

int count(const Lines& all, const std::string& line) {
    int n = 0;
    for (const auto& l : all) n += l == line;
    return n;
}

// A second name of the same file: it sees the new state only when the file is rewritten in place
// (as a sysfs attribute must be), not when another file is put in its place.
std::string second_name(const std::string& path) {
    const std::string alias = path + ".alias";
    std::filesystem::remove(alias);
    if (link(path.c_str(), alias.c_str()) != 0) throw std::runtime_error("cannot link " + path);
    return alias;
}

// One expected stderr line: either exactly text, or containing every one of parts.
struct Line {
    std::string exact;
    std::vector<std::string> parts;
    bool matches(const std::string& line) const {
        if (parts.empty()) return line == exact;
        for (const auto& p : parts)
            if (line.find(p) == std::string::npos) return false;
        return true;
    }
};
Line exact(const std::string& text) { return {text, {}}; }
Line has(std::vector<std::string> parts) { return {"", std::move(parts)}; }

// Matches want as consecutive lines starting at or after from; the index after the match, or -1.
int find_run(const Lines& all, const std::vector<Line>& want, int from) {
    for (size_t start = static_cast<size_t>(std::max(from, 0)); start + want.size() <= all.size();
         ++start) {
        bool ok = true;
        for (size_t k = 0; ok && k < want.size(); ++k) ok = want[k].matches(all[start + k]);
        if (ok) return static_cast<int>(start + want.size());
    }
    return -1;
}

int show_request(bool visible) {
    Result r = bus::send(std::string(bus::kInterface) + ".ShowMainwindow",
                         {visible ? "boolean:true" : "boolean:false"});
    auto all = lines(r.out);
    return all.size() == 2 && all[1].find("int32 ") != std::string::npos
               ? std::stoi(all[1].substr(all[1].find("int32 ") + 6))
               : -100;
}

}  // namespace

TEST(Backlight, DimsAfterIdleTimeAndLightsOnceAtTheNextKey) {
    X x;
    LockScreen lock;
    const std::string& file = lock.backlight();
    const std::string attribute = second_name(file);
    const auto started = Clock::now();
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();

    ASSERT_TRUE(quorvel.wait_for_line(kOff, kDarkWithinMs)) << quorvel.err();
    EXPECT_GE(ms_since(started), kDarkAtLeastMs);
    EXPECT_TRUE(file_holds(file, "0\n")) << read_file(file);
    EXPECT_EQ(read_file(attribute), "0\n");
    EXPECT_EQ(quorvel.out_lines(), Lines{"read line: 1"});
    Lines err = quorvel.err_lines();
    int off = find_run(err, {exact("start dark timeout.")}, 0);
    EXPECT_GE(find_run(err, {exact(kOff), exact("")}, off), 0) << quorvel.err();

    x.key("a");
    ASSERT_TRUE(quorvel.wait_for_line(kOn)) << quorvel.err();
    EXPECT_TRUE(file_holds(file, "1\n")) << read_file(file);
    EXPECT_EQ(read_file(attribute), "1\n");
    EXPECT_EQ(quorvel.out_lines(), (Lines{"read line: 1", "read line: 0"}));

    // While the screen is lit, input of every kind writes nothing.
    const auto last_input = Clock::now();
    x.click(100, 400);
    x.click(cell_px(3, 3).first, cell_px(3, 3).second);
    x.stroke(cell_path({{0, 0}, {0, 1}, {0, 2}}));
    x.key("b");
    ASSERT_TRUE(
        wait_until([&] { return quorvel.err().find("on_key_pressed: b,") != std::string::npos; }));
    sleep_ms(300);
    err = quorvel.err_lines();
    EXPECT_EQ(count(err, kOn), 1);
    EXPECT_EQ(count(err, kOff), 1);
    EXPECT_EQ(quorvel.out_lines().size(), 2u);
    EXPECT_EQ(read_file(file), "1\n");

    // The timer renewed on lighting up dims the screen again after the next idle period.
    ASSERT_TRUE(
        wait_until([&] { return count(quorvel.err_lines(), kOff) == 2; }, kDarkWithinMs, 50))
        << quorvel.err();
    EXPECT_GE(ms_since(last_input), kDarkAtLeastMs);
    EXPECT_TRUE(file_holds(file, "0\n")) << read_file(file);
    EXPECT_EQ(quorvel.out_lines(), (Lines{"read line: 1", "read line: 0", "read line: 1"}));

    x.key("q");
    EXPECT_EQ(quorvel.wait(5000), 0);
}

TEST(Backlight, StaysDarkWithoutInputUntilATouchOnTheBoard) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();
    ASSERT_TRUE(quorvel.wait_for_line(kOff, kDarkWithinMs)) << quorvel.err();

    // Longer than another dark time-out: a timer that kept firing would write again.
    sleep_ms(12000);
    EXPECT_EQ(count(quorvel.err_lines(), kOff), 1);
    EXPECT_EQ(quorvel.out_lines(), Lines{"read line: 1"});
    EXPECT_EQ(read_file(lock.backlight()), "0\n");

    auto [cx, cy] = cell_px(2, 1);
    x.click(cx, cy);
    ASSERT_TRUE(quorvel.wait_for_line(kOn)) << quorvel.err();
    sleep_ms(300);
    EXPECT_EQ(count(quorvel.err_lines(), kOn), 1);
    EXPECT_EQ(quorvel.out_lines(), (Lines{"read line: 1", "read line: 0"}));
    EXPECT_TRUE(file_holds(lock.backlight(), "1\n")) << read_file(lock.backlight());

    x.key("q");
    EXPECT_EQ(quorvel.wait(5000), 0);
}

// A backlight file that is missing or misbehaves is reported at each switch, and the cycle
// goes on: dark after the idle time, light at the next touch; the lock screen's output stays
// bounded and it still runs a gesture.
struct BrokenFile {
    const char* name;
    void (*prepare)(const std::string& path);
    bool missing;     // reported absent at each switch, nothing else
    int read_error;   // errno reported before the "set" line, 0 for none
    int write_error;  // errno reported after it, 0 for none
    Lines echo;       // stdout after the dark switch and the light switch
};

void PrintTo(const BrokenFile& c, std::ostream* os) { *os << c.name; }

// The stderr lines of one switch to state digit.
std::vector<Line> switch_lines(const BrokenFile& c, const std::string& path, char digit) {
    if (c.missing) return {exact("file '" + path + "' doesn't exist.")};
    std::vector<Line> lines;
    if (c.read_error) lines.push_back(has({path, std::strerror(c.read_error)}));
    lines.push_back(exact(std::string("set screen backlight power: ") + digit));
    lines.push_back(exact(""));
    if (c.write_error) lines.push_back(has({path, std::strerror(c.write_error)}));
    return lines;
}

class BacklightFailure : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(BacklightFailure, IsReportedAndTheCycleGoesOn) {
    const BrokenFile& c = GetParam();
    X x;
    LockScreen lock;
    const std::string path = lock.backlight();
    std::filesystem::remove(path);
    c.prepare(path);
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();

    int after_dark = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            Lines err = quorvel.err_lines();
            after_dark = find_run(err, switch_lines(c, path, '0'),
                                  find_run(err, {exact("start dark timeout.")}, 0));
            return after_dark >= 0;
        },
        kDarkWithinMs, 50))
        << quorvel.err().substr(0, 4000);

    auto [cx, cy] = cell_px(1, 2);
    x.click(cx, cy);
    int after_light = -1;
    ASSERT_TRUE(wait_until([&] {
        after_light = find_run(quorvel.err_lines(), switch_lines(c, path, '1'), after_dark);
        return after_light >= 0;
    })) << quorvel.err().substr(0, 4000);
    EXPECT_TRUE(wait_until([&] {
        return find_run(quorvel.err_lines(), {exact("reset dark timeout.")}, after_light) >= 0;
    })) << quorvel.err().substr(0, 4000);
    // Far below what an endless file could give: only the start of its line was read.
    EXPECT_LT(quorvel.out().size(), size_t{128 * 1024});
    EXPECT_EQ(quorvel.out_lines(), c.echo);

    x.stroke(cell_path(kSleepCells));
    EXPECT_TRUE(quorvel.wait_for_line("sleep: 2000", 20000)) << quorvel.err().substr(0, 4000);
    x.key("q");
    EXPECT_EQ(quorvel.wait(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backlight, BacklightFailure,
    ::testing::Values(
        BrokenFile{"missing", [](const std::string&) {}, true, 0, 0, {}},
        // Nothing reads the other end: opening for writing must fail at once, not hang.
        BrokenFile{"fifo_without_reader",
                   [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
                   false,
                   0,
                   ENXIO,
                   {}},
        // Opens, but every read and write fails (nothing is mapped at offset 0).
        BrokenFile{
            "unreadable",
            [](const std::string& path) { ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0); },
            false,
            EIO,
            EIO,
            {}},
        // Reads never end: only a bounded start is taken (NUL bytes, an empty line).
        BrokenFile{
            "endless",
            [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
            false,
            0,
            0,
            {"read line: ", "read line: "}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing dims while the window is hidden; showing it over the bus restarts the idle time, and
// hiding a dark window (over the bus or with a second "quorvel -h") lights the screen.
struct HiddenWindow {
    const char* name;
    std::vector<std::string> args;
    enum How { Bus, StartedHidden, Gesture } how;
};

void PrintTo(const HiddenWindow& c, std::ostream* os) { *os << c.name; }

class BacklightWhileHidden : public ::testing::TestWithParam<HiddenWindow> {};

TEST_P(BacklightWhileHidden, NothingDimsUntilShownAgain) {
    const HiddenWindow& c = GetParam();
    X x;
    LockScreen lock;
    const std::string& file = lock.backlight();
    Child& quorvel = lock.start(c.args);
    switch (c.how) {
        case HiddenWindow::StartedHidden:
            ASSERT_TRUE(quorvel.wait_for_line("hiding...")) << quorvel.err();
            break;
        case HiddenWindow::Bus:
            ASSERT_TRUE(lock.wait_shown(x)) << quorvel.err();
            ASSERT_EQ(show_request(false), 1);
            break;
        case HiddenWindow::Gesture:
            ASSERT_TRUE(lock.wait_shown(x)) << quorvel.err();
            x.stroke(cell_path({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
            break;
    }
    ASSERT_TRUE(x.wait_unmapped(quorvel.pid()));

    sleep_ms(12000);
    EXPECT_EQ(count(quorvel.err_lines(), kOff), 0) << quorvel.err();
    EXPECT_EQ(read_file(file), "1\n");

    const auto shown = Clock::now();
    ASSERT_EQ(show_request(true), 1);
    EXPECT_TRUE(lock.wait_shown(x));
    ASSERT_TRUE(quorvel.wait_for_line(kOff, kDarkWithinMs)) << quorvel.err();
    EXPECT_GE(ms_since(shown), kDarkAtLeastMs);
    EXPECT_TRUE(file_holds(file, "0\n")) << read_file(file);

    // Hiding a dark window lights the screen: hidden, the lock screen would never see the touch
    // that lights it. The countdown stays stopped until the window is shown again.
    if (c.how == HiddenWindow::StartedHidden) {
        Result hidden = lock.run_again({"-h"});
        EXPECT_EQ(hidden.err, "send 'show_mainwindow(false)' signal, got result: 1.\n");
    } else {
        ASSERT_EQ(show_request(false), 1);
    }
    ASSERT_TRUE(x.wait_unmapped(quorvel.pid()));
    ASSERT_TRUE(quorvel.wait_for_line(kOn)) << quorvel.err();
    EXPECT_EQ(read_file(file), "1\n");
    sleep_ms(11000);
    EXPECT_EQ(count(quorvel.err_lines(), kOff), 1) << quorvel.err();
    EXPECT_EQ(read_file(file), "1\n");
    ASSERT_EQ(show_request(true), 1);
    EXPECT_EQ(quorvel.out_lines(), (Lines{"read line: 1", "read line: 0"}));
    EXPECT_EQ(count(quorvel.err_lines(), kOn), 1);
    EXPECT_TRUE(lock.wait_shown(x));

    x.key("q");
    EXPECT_EQ(quorvel.wait(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backlight, BacklightWhileHidden,
    ::testing::Values(HiddenWindow{"hidden_over_the_bus", {}, HiddenWindow::Bus},
                      HiddenWindow{"started_hidden", {"-h"}, HiddenWindow::StartedHidden},
                      HiddenWindow{"hidden_by_gesture", {}, HiddenWindow::Gesture}),
    [](const auto& info) { return std::string(info.param.name); });
