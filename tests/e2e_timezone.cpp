// The clock follows the local time zone when it changes under the running lock screen (TZ
// unset), the ways a device's settings change it: /etc/localtime replaced by a link to another
// zone, rewritten in place, or another zone mounted over it. Each lock screen runs in a private
// mount namespace in which /etc is an overlay whose changes go to the test's own folder, so the
// machine's files are never touched.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>

#include "lockscreen.hpp"

using namespace rig;

namespace {

constexpr char kFirstZone[] = "/usr/share/zoneinfo/Etc/UTC";
// Five hours and 45 minutes ahead: every clock text differs from the first zone's.
constexpr char kSecondZone[] = "/usr/share/zoneinfo/Asia/Kathmandu";

// Makes /etc an overlay in the namespace the script runs in; the rest of the script follows.
const std::string kOverlayEtc =
    "set -e; mkdir -p \"$ZONE_TEST_DIR/upper\" \"$ZONE_TEST_DIR/work\"; "
    "mount -t overlay overlay -o \"lowerdir=/etc,upperdir=$ZONE_TEST_DIR/upper,"
    "workdir=$ZONE_TEST_DIR/work\" /etc; ";

struct ZoneChange {
    const char* name;
    // Shell commands in the namespace: before the lock screen starts with zone $1, and the
    // change to zone $1 while it runs.
    const char* setup;
    const char* change;
    bool across_minute;  // also looked at after the next minute's turn
};
void PrintTo(const ZoneChange& c, std::ostream* os) { *os << c.name; }

const ZoneChange kZoneChanges[] = {
    {"link_replaced", "ln -sfn \"$1\" /etc/localtime", "ln -sfn \"$1\" /etc/localtime", true},
    // The old file's time is long past: the library tells a rewritten file by its time.
    {"rewritten_in_place",
     "rm -f /etc/localtime; cp \"$1\" /etc/localtime; touch -d @0 /etc/localtime",
     "cp \"$1\" /etc/localtime", false},
    {"mounted_over", "mount --bind \"$1\" /etc/localtime", "mount --bind \"$1\" /etc/localtime",
     false},
};

std::vector<Rgb> clock_pixels(X& x) {
    return x.area(kClockArea.left, kClockArea.top, kClockArea.width, kClockArea.height);
}

long ms_to_next_minute() {
    using Wall = std::chrono::system_clock;
    const auto now = Wall::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::ceil<std::chrono::minutes>(now) - now)
        .count();
}

class ZoneChanged : public ::testing::TestWithParam<ZoneChange> {
protected:
    void SetUp() override {
        Result probe = run({"unshare", "-m", "--propagation", "private", "sh", "-c",
                            kOverlayEtc + "test -e /etc/localtime"},
                           10000, {{"ZONE_TEST_DIR", temp_dir()}});
        if (probe.status != 0)
            GTEST_SKIP() << "no private mount namespace with an overlay over /etc here (needs "
                            "root and unshare -m): "
                         << probe.err;
    }
};

TEST_P(ZoneChanged, TheClockShowsTheNewZoneAtOnceAndAfter) {
    const ZoneChange& change = GetParam();
    X x;
    // The clock shows the time of day: what the lock screen shows and the reference must be
    // drawn within one minute, or again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        LockScreen lock;
        auto env = lock.environment();
        env["TZ"] = unset_env;
        env["ZONE_TEST_DIR"] = temp_dir();
        lock.child() = spawn({"unshare", "-m", "--propagation", "private", "sh", "-c",
                              kOverlayEtc + change.setup + "; shift; exec \"$@\"", "sh", kFirstZone,
                              quorvel_binary()},
                             env);
        ASSERT_TRUE(lock.wait_shown(x)) << lock.child().err();
        const auto first = clock_pixels(x);

        const std::string pid = std::to_string(lock.child().pid());
        const auto since = Clock::now();  // the change's command included
        Result changed =
            run({"nsenter", "-t", pid, "-m", "--", "sh", "-c", change.change, "sh", kSecondZone});
        ASSERT_EQ(changed.status, 0) << changed.err;
        ASSERT_TRUE(wait_until([&] { return clock_pixels(x) != first; }, 5000, 5))
            << "the clock kept the old zone";
        // Within a second is asked for; the margin is for a loaded machine.
        const long latency = ms_since(since);
        EXPECT_LT(latency, 3000);
        std::cout << "the clock showed the new zone after " << latency << " ms\n";

        if (change.across_minute)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms_to_next_minute() + 1500));
        if (ms_to_next_minute() < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms_to_next_minute() + 500));
        const std::time_t minute = std::time(nullptr) / 60;
        const auto shown = clock_pixels(x);
        lock.child().kill(SIGTERM);
        ASSERT_EQ(lock.child().wait(5000), 0) << lock.child().err();

        // What a lock screen started in the second zone draws.
        LockScreen reference;
        ASSERT_TRUE(reference.start_shown(x, {}, {{"TZ", std::string(":") + kSecondZone}}))
            << reference.child().err();
        const auto expected = clock_pixels(x);
        reference.child().kill(SIGTERM);
        reference.child().wait(5000);
        if (std::time(nullptr) / 60 != minute) continue;
        EXPECT_EQ(differing(shown, expected), 0) << "the clock is not in the new zone";
        return;
    }
    FAIL() << "could not draw both clocks within one minute";
}

INSTANTIATE_TEST_SUITE_P(Each, ZoneChanged, ::testing::ValuesIn(kZoneChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
