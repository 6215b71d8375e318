// The lock window as a user and a launcher meet it: what it prints while it is built, where
// and how it shows, the keys that end it, hidden start, and the failures it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "lockscreen.hpp"

using namespace rig;

namespace {

// The diagnostic lines without the per-event noise of dimming and trail drawing.
std::vector<std::string> progress_lines(const Child& child) {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The timer line is compared whole, which keeps "start dark timeout." in the list.
    for (const auto& l : child.err_lines())
        if (l.rfind("point color:", 0) != 0 && l != "reset dark timeout.") out.push_back(l);
    return out;
}

std::string data(const std::string& name) { return data_path(name); }

}  // namespace

TEST(LockWindow, ConstructionPrintsItsStepsInOrder) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    // The expected list ends with this line, so the comparison waits for it as well as for the
    // window.
    ASSERT_TRUE(lock.child().wait_for_line("start dark timeout."));
    // The font sizes are points times Pango's scale of 1024: 50 gives 51200 and 12 gives 12288.
    std::vector<std::string> expected = {
        "register_object: /org/fendmoor/quorvel",
        "load_config() ...",
        "initialize_component() ...",
        "windowappearance.image: " + data("bk.png"),
        "size of " + data("bk.png") + " is (800, 480)",
        data("bk.png") + " has been loaded.",
        "windowappearance.background: #000000000000",
        "size of " + data("bk.png") + " is (800, 480)",
        data("bk.png") + " has been loaded.",
        "font_desc: Monospace Bold 50",
        "font size: 51200",
        "font_desc: 微软雅黑 12",
        "font size: 12288",
        "eventboxappearance.image: " + data("board_bk.png"),
        "size of " + data("board_bk.png") + " is (480, 480)",
        data("board_bk.png") + " has been loaded.",
        "eventboxappearance.background: #000000000000",
        "size of " + data("board_bk.png") + " is (480, 480)",
        data("board_bk.png") + " has been loaded.",
        "draw_board() ...",
        "load_commands() ...",
        "setup_dark_timeout() ...",
        "start dark timeout.",
    };
    // The whole lists are compared, so a missing, additional or swapped line fails the test, not
    // only a changed one.
    EXPECT_EQ(progress_lines(lock.child()), expected);
    EXPECT_EQ(lock.child().out(), "");
}

TEST(LockWindow, FullScreenUndecoratedKeepAboveNotResizable) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    unsigned long w = x.mapped_window_of(lock.child().pid());
    Geometry g = x.geometry(w);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, kScreenWidth);
    EXPECT_EQ(g.height, kScreenHeight);

    // The property is a list of atoms in no fixed order, so the state is searched for, not
    // expected at an index.
    auto state = x.atom_list(w, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());

    // Motif hints: flags bit 1 says "decorations given", and the decorations are none.
    auto motif = x.long_list(w, "_MOTIF_WM_HINTS");
    // The list starts with flags, functions and decorations; index 2 is read below, so at least
    // three entries must be there.
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 2);
    EXPECT_EQ(motif[2], 0);

    // Size hints: minimum and maximum size are both the screen size.
    auto hints = x.long_list(w, "WM_NORMAL_HINTS");
    // Flags and four old position and size fields come first, which puts the minimum size at 5 and
    // 6 and the maximum at 7 and 8. Nine entries are needed before index 8 may be read.
    ASSERT_GE(hints.size(), 9u);
    EXPECT_TRUE(hints[0] & (1 << 4));  // PMinSize
    EXPECT_TRUE(hints[0] & (1 << 5));  // PMaxSize
    EXPECT_EQ(hints[5], kScreenWidth);
    EXPECT_EQ(hints[6], kScreenHeight);
    EXPECT_EQ(hints[7], kScreenWidth);
    EXPECT_EQ(hints[8], kScreenHeight);
}

TEST(LockWindow, BoardShowsSixteenInactivePointsOnItsBackground) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    for (int column = 0; column < kCells; ++column)
        for (int row = 0; row < kCells; ++row) {
            auto [px, py] = cell_px(column, row);
            EXPECT_EQ(x.pixel(px, py), kInactiveCentre) << "cell " << column << "," << row;
        }
    // The board's own picture, not a flat style colour, fills the space between the cells,
    // and the window's picture the space left of the board.
    const int between = (cell_centre(0) + cell_centre(1)) / 2;
    // The midpoint is used on both axes, so the pixel lies in the middle of four cells, not on the
    // line joining two.
    auto [bx, by] = board_px(between, between);
    EXPECT_EQ(x.pixel(bx, by), kBoardPanel);
    // The parentheses around the colour keep its commas from splitting the macro's arguments.
    EXPECT_EQ(x.pixel(10, 10), (Rgb{17, 24, 33}));
}

TEST(LockWindow, QEndsTheProgramButShiftQDoesNot) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    // Keys go to the window under the pointer, so it is put over the lock window first.
    x.move(100, 100);
    x.key("q", /*shift=*/true);
    // The printed line (81 is the code of a capital Q) proves that the key arrived; without it, a
    // program still running would prove nothing.
    ASSERT_TRUE(wait_until([&] { return lock.child().count_prefix("on_key_pressed: Q, 81,") > 0; }))
        << lock.child().err();
    // Leaves time for a wrongly triggered exit to happen before the check.
    sleep_ms(200);
    EXPECT_TRUE(lock.child().running());

    x.key("q");
    EXPECT_EQ(lock.child().wait(5000), 0);
    auto lines = lock.child().err_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "on_key_pressed: q, 113, 24, 0, 0"),
              lines.end());
}

TEST(LockWindow, QuitFlagAndUnknownFirstArgumentShowTheWindowAsUsual) {
    // Only a first argument of exactly "-h" hides the window: here it comes second, in the wrong
    // case or with a letter added, and the window must still show.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-q"}, {"-x", "-h"}, {"-H"}, {"-hq"}}) {
        X x;
        LockScreen lock;
        ASSERT_TRUE(lock.start_shown(x, args)) << args[0] << ": " << lock.child().err();
        x.key("q");
        EXPECT_EQ(lock.child().wait(5000), 0) << args[0];
    }
}

TEST(LockWindow, HiddenStartKeepsTheWindowUnmapped) {
    X x;
    LockScreen lock;
    lock.start({"-h"});
    ASSERT_TRUE(lock.child().wait_for_line("hiding...")) << lock.child().err();
    auto lines = progress_lines(lock.child());
    EXPECT_EQ(lines.front(), "register_object: /org/fendmoor/quorvel");
    EXPECT_EQ(lines.back(), "hiding...");
    sleep_ms(500);
    // A program that had ended would have no mapped window either, so this has to hold for the
    // next check to mean anything.
    EXPECT_TRUE(lock.child().running());
    EXPECT_EQ(x.mapped_window_of(lock.child().pid()), 0u);
    // Hidden, it has started no timer.
    EXPECT_EQ(lock.child().count_line("start dark timeout."), 0);
}

TEST(LockWindow, SecondStartPrintsOneLineAndEndsWithZero) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    // Both lock screens use the rig's session bus, through which the second finds the first and
    // asks it to show itself.
    LockScreen second;
    Child& c = second.start();
    EXPECT_EQ(c.wait(10000), 0);
    // Comparing the complete output also shows that the second start built no window: none of the
    // construction lines may appear.
    EXPECT_EQ(c.err_lines(),
              std::vector<std::string>{"send 'show_mainwindow(true)' signal, got result: 1."});
    EXPECT_EQ(c.out(), "");
    EXPECT_TRUE(lock.child().running());
}

TEST(LockWindow, MissingPointPictureStopsWithAnErrorBeforeShowing) {
    X x;
    LockScreen lock;
    const std::string dir = private_data_dir();
    std::filesystem::remove(dir + "inactive.png");
    Child& c = lock.start({}, {{"QUORVEL_DATADIR", dir}});
    auto status = c.wait(10000);
    // An empty status means that the wait ran out, so it must be ruled out before the value is
    // read.
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(c.err().find(dir + "inactive.png"), std::string::npos) << c.err();
    // Together with the next check this places the stop: drawing the board has begun, and loading
    // the commands, the step after it, has not.
    EXPECT_EQ(c.err().find("draw_board() ...\n") != std::string::npos, true);
    EXPECT_EQ(c.err().find("load_commands()"), std::string::npos);
}

TEST(LockWindow, NoSessionBusPrintsTheErrorAndEndsWithOne) {
    LockScreen lock;
    Child& c = lock.start({}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
    EXPECT_EQ(c.wait(10000), 1);
    auto lines = c.err_lines();
    // Exactly one line is allowed, and the assertion stops the test before lines[0] could be read
    // from an empty list.
    ASSERT_EQ(lines.size(), 1u) << c.err();
    EXPECT_NE(lines[0].find("/nonexistent"), std::string::npos) << lines[0];
}

TEST(LockWindow, StartsWithTheStandardStreamsClosed) {
    X x;
    LockScreen lock;
    // The shell closes descriptors 0, 1 and 2, and exec then puts the lock screen in the shell's
    // place, so the child's pid is the lock screen's own.
    std::string cmd = "exec '" + quorvel_binary() + "' <&- >&- 2>&-";
    Child& c = [&]() -> Child& {
        // Static, so that the reference the lambda returns stays valid after the lambda has ended.
        static thread_local Child holder;
        auto env = lock.environment();
        holder = spawn({"sh", "-c", cmd}, env);
        return holder;
    }();
    ASSERT_TRUE(wait_until([&] { return x.mapped_window_of(c.pid()) != 0; }, 10000));
    // Diagnostics go to /dev/null, not into the X connection.
    char target[256] = {};
    // A newly opened file gets the lowest free descriptor, so with 0 to 2 closed the X connection
    // could become descriptor 2 unless something else takes it first.
    std::string link = "/proc/" + std::to_string(c.pid()) + "/fd/2";
    // readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");
    x.move(100, 100);
    x.key("q");
    EXPECT_EQ(c.wait(5000), 0);
}

TEST(LockWindow, LockScreensOnTwoSessionBusesAreBothPrimary) {
    X x;
    // A second, unrelated session bus beside the rig's.
    Child other_bus =
        spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(wait_until([&] { return !other_bus.out().empty(); }, 10000));
    std::string address = lines(other_bus.out()).at(0);

    // Declared after the bus, so both lock screens are destroyed before it is.
    LockScreen first, second;
    ASSERT_TRUE(first.start_shown(x)) << first.child().err();
    second.start({}, {{"DBUS_SESSION_BUS_ADDRESS", address}});
    // On a shared bus the second would send its signal and end; reaching this line shows that it
    // went through its whole construction.
    ASSERT_TRUE(second.child().wait_for_line("start dark timeout.", 10000)) << second.child().err();
    EXPECT_TRUE(first.child().running());
    EXPECT_TRUE(second.child().running());
    EXPECT_EQ(second.child().count_line("register_object: /org/fendmoor/quorvel"), 1);
    EXPECT_TRUE(wait_until([&] { return x.mapped_window_of(second.child().pid()) != 0; }, 10000));
}
