// The lock screen's own font configuration (fonts.conf of its data directory, used when
// FONTCONFIG_FILE is not set) must draw the clock and the prompts exactly as the system's
// configuration with the package's CJK alias does, and an installed lock screen must find it.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "lockscreen.hpp"

using namespace rig;

namespace {

// The left-hand panel, where the clock and the prompt are: idle, and while the sleep gesture's
// prompt is held on the screen.
struct Panel {
    std::vector<Rgb> idle, held;
};

Panel draw_panel(const std::map<std::string, std::string>& env) {
    LockScreen lock;
    X x;
    Panel panel;
    if (!lock.start_shown(x, {}, env)) {
        ADD_FAILURE() << "not shown: " << lock.child().err();
        return panel;
    }
    panel.idle = x.area(0, 0, kBoardX, kScreenHeight);
    x.stroke(cell_path(kSleepCells));
    if (!lock.child().wait_for_line("sleep: 2000", 10000)) {
        ADD_FAILURE() << "the sleep gesture was not taken: " << lock.child().err();
        return panel;
    }
    panel.held = x.area(0, 0, kBoardX, kScreenHeight);
    return panel;
}

}  // namespace

TEST(OwnFontConfiguration, DrawsTheClockAndThePromptAsTheSystemConfiguration) {
    // The clock shows the time of day: both panels are drawn within one minute, or again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t minute = std::time(nullptr) / 60;
        Panel system = draw_panel({});  // the rig's FONTCONFIG_FILE: the system's plus the alias
        Panel own = draw_panel({{"FONTCONFIG_FILE", unset_env}});
        if (std::time(nullptr) / 60 != minute) continue;
        ASSERT_FALSE(system.idle.empty());
        EXPECT_EQ(differing(system.idle, own.idle), 0) << "idle panel";
        EXPECT_EQ(differing(system.held, own.held), 0) << "panel with the held prompt";
        return;
    }
    FAIL() << "could not draw both panels within one minute";
}

// Installed into a prefix, the lock screen reads its data directory's fonts.conf and never
// loads the system's configuration (which fontconfig would announce with FC_DEBUG's config
// bit, as it does for any file it loads on its own).
TEST(OwnFontConfiguration, InstalledLockScreenFindsItsConfiguration) {
    const std::string prefix = temp_dir() + "/prefix";
    Result install = run({"cmake", "--install", build_path(""), "--prefix", prefix}, 60000);
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    LockScreen lock;
    X x;
    const std::string program = prefix + "/bin/quorvel";
    auto env = lock.environment();
    env["QUORVEL_DATADIR"] = prefix + "/share/quorvel/";
    env["FONTCONFIG_FILE"] = unset_env;
    env["FC_DEBUG"] = "1024";
    lock.child() = spawn({program}, env);
    ASSERT_TRUE(lock.wait_shown(x)) << lock.child().err();
    Result quit = run({program, "-q"});
    EXPECT_EQ(quit.status, 0) << quit.err;
    ASSERT_EQ(lock.child().wait(5000), 0) << lock.child().err();

    const std::string out = lock.child().out();
    EXPECT_NE(out.find("FC_DEBUG=1024"), std::string::npos) << "fontconfig's debugging is off";
    EXPECT_EQ(out.find("Loading config file"), std::string::npos) << out;
}
