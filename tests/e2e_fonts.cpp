// The lock screen's own font configuration (fonts.conf of its data directory, used when
// FONTCONFIG_FILE is not set) must draw the clock and the prompts exactly as the system's
// configuration with the package's CJK alias does, and an installed lock screen must find it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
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

// A fonts.conf in the data directory that is no plain configuration of fonts: the lock screen says
// so and draws with the system's configuration, instead of hanging on a FIFO, reading a device
// for ever or drawing no text at all.
struct BadFontConfiguration {
    const char* name;
    const char* why;
    std::function<void(const std::string& path)> make;
};
void PrintTo(const BadFontConfiguration& b, std::ostream* os) { *os << b.name; }

const BadFontConfiguration kBadFontConfigurations[] = {
    {"fifo", "not a regular file",
     [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    {"link_to_dev_zero", "not a regular file",
     [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    {"directory", "not a regular file",
     [](const std::string& p) {
         std::filesystem::create_directory(p);
         std::filesystem::copy_file(build_path("share/quorvel/fonts.conf"), p + "/fonts.conf");
     }},
    {"no_fonts", "no fonts in it",
     [](const std::string& p) {
         write_file(p, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
     }},
    {"too_large", "larger than 1 MiB",
     [](const std::string& p) {
         std::string conf = read_file(build_path("share/quorvel/fonts.conf"));
         conf.insert(conf.find("<fontconfig>"), "<!--" + std::string(1100000, ' ') + "-->\n");
         write_file(p, conf);
     }},
    {"not_xml", "it does not load",
     [](const std::string& p) { write_file(p, std::string(4096, '\x7f')); }},
};

class OwnFontConfigurationRefused : public ::testing::TestWithParam<BadFontConfiguration> {};

TEST_P(OwnFontConfigurationRefused, TheSystemsIsUsedAndTheReasonPrinted) {
    const BadFontConfiguration& bad = GetParam();
    const std::string dir = private_data_dir();
    const std::string conf = dir + "fonts.conf";
    bad.make(conf);

    LockScreen lock;
    X x;
    // Shown means the clock's digits are drawn.
    ASSERT_TRUE(lock.start_shown(x, {}, {{"QUORVEL_DATADIR", dir}, {"FONTCONFIG_FILE", unset_env}}))
        << lock.child().err();
    EXPECT_EQ(lock.child().count_line("quorvel: not using the font configuration " + conf + " (" +
                                      bad.why + "); using the system's"),
              1)
        << lock.child().err();
    x.key("q");
    EXPECT_EQ(lock.child().wait(5000), 0) << lock.child().err();
}

INSTANTIATE_TEST_SUITE_P(Each, OwnFontConfigurationRefused,
                         ::testing::ValuesIn(kBadFontConfigurations),
                         [](const auto& info) { return std::string(info.param.name); });
