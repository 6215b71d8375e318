// The lock screen in the world it is installed into: under the real window managers of small
// devices and plain X sessions (matchbox, openbox, twm) and under none, with other clients that
// cover it, insist on the top themselves, unmap it, iconify it or show the desktop.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>

#include "bus.hpp"
#include "lockscreen.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace rig;

namespace {

const std::string kDark = "set screen backlight power: 0";
const std::string kLight = "set screen backlight power: 1";
// The idle time is 10 s; load only ever delays a time-out.
constexpr int kDarkWithinMs = 25000;

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    return info.param.empty() ? "no_window_manager" : info.param;
}

// Another client's window over the whole screen, grey, mapped as an application maps its
// main window. Its place is the user's, so that no window manager waits for a hand to place
// it. When it insists on the top, it raises itself whenever it is covered, through the window
// manager as a pager does and by itself.
class Cover {
public:
    Cover() : dpy_(XOpenDisplay(nullptr)) {
        if (!dpy_) throw std::runtime_error("cannot open display");
        const Window root = DefaultRootWindow(dpy_);
        window_ =
            XCreateSimpleWindow(dpy_, root, 0, 0, kScreenWidth, kScreenHeight, 0, 0, 0x808080);
        XStoreName(dpy_, window_, "cover");
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.width = kScreenWidth;
        hints.height = kScreenHeight;
        XSetWMNormalHints(dpy_, window_, &hints);
        XSelectInput(dpy_, window_, VisibilityChangeMask);
        XMapWindow(dpy_, window_);
        XSync(dpy_, False);
    }
    ~Cover() {
        XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
    }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    unsigned long window() const { return window_; }

    // For ms milliseconds, raises itself each time something covers it; returns how many
    // times that was.
    int insist_on_top(int ms) {
        const Atom active = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
        int covered = 0;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            while (XPending(dpy_)) {
                XEvent event;
                XNextEvent(dpy_, &event);
                if (event.type != VisibilityNotify ||
                    event.xvisibility.state == VisibilityUnobscured)
                    continue;
                ++covered;
                XEvent message{};
                message.xclient.type = ClientMessage;
                message.xclient.window = window_;
                message.xclient.message_type = active;
                message.xclient.format = 32;
                message.xclient.data.l[0] = 2;  // a pager's request, which none refuses
                message.xclient.data.l[1] = CurrentTime;
                XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
                           SubstructureRedirectMask | SubstructureNotifyMask, &message);
                XRaiseWindow(dpy_, window_);
                XFlush(dpy_);
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        return covered;
    }

private:
    Display* dpy_;
    Window window_ = 0;
};

class UnderEachWindowManager : public ::testing::TestWithParam<std::string> {};

// A window mapped after the lock screen does not stay over it; a show request then leaves it
// on top with the keys: "q" typed at once ends it.
TEST_P(UnderEachWindowManager, ShownItStaysOnTopAndAShowRequestGivesItTheKeys) {
    X x;
    WindowManager wm(GetParam());
    ASSERT_TRUE(wm.running()) << wm.child().err();
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    const unsigned long window = x.mapped_window_of(lock.child().pid());
    Geometry g = x.geometry(window);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);

    Cover cover;
    ASSERT_TRUE(wait_until([&] { return x.viewable(cover.window()); }));
    EXPECT_TRUE(lock.wait_shown(x, 5000)) << "covered by a window mapped after it";

    Result shown = lock.run_again();
    EXPECT_EQ(shown.err, "send 'show_mainwindow(true)' signal, got result: 1.\n");
    EXPECT_TRUE(lock.wait_shown(x, 5000)) << "not on top after the show request";
    x.key("q");
    EXPECT_EQ(lock.child().wait(5000), 0) << "the key did not reach the lock screen";
}

INSTANTIATE_TEST_SUITE_P(Each, UnderEachWindowManager, ::testing::ValuesIn(window_managers()),
                         test_name);

// twm with its stock configuration places a window that has only a program's position by
// hand, and grabs the server until someone clicks. The lock screen's place is taken at once:
// the display keeps answering, and the window is at 0,0.
TEST(UnderTwm, TheWindowIsPlacedAtOnceAndTheDisplayAnswers) {
    X x;
    WindowManager wm("twm");
    ASSERT_TRUE(wm.running()) << wm.child().err();
    LockScreen lock;
    lock.start();
    ASSERT_TRUE(lock.child().wait_for_line("start dark timeout.", 10000)) << lock.child().err();
    sleep_ms(500);
    // Asked from another process, which a frozen display leaves waiting: this one must not
    // talk to the server before it is known to answer.
    Result probe = run({"xprop", "-root", "_NET_SUPPORTED"}, 5000);
    ASSERT_EQ(probe.status, 0) << "the display does not answer";
    ASSERT_TRUE(lock.wait_shown(x, 5000)) << lock.child().err();
    Geometry g = x.geometry(x.mapped_window_of(lock.child().pid()));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, kScreenWidth);
    EXPECT_EQ(g.height, kScreenHeight);
}

// Against a client that raises itself whenever the lock screen covers it, the lock screen
// raises itself again, but only a few times a second at first and ever less often after.
class RaiseWar : public ::testing::TestWithParam<std::string> {};

TEST_P(RaiseWar, IsBounded) {
    X x;
    WindowManager wm(GetParam());
    ASSERT_TRUE(wm.running()) << wm.child().err();
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Cover cover;
    constexpr int kFightMs = 6000;
    const int raises = cover.insist_on_top(kFightMs);
    EXPECT_GE(raises, 1) << "the lock screen never raised itself over the other client";
    // Four a second would be 24; the backing off makes it about six.
    EXPECT_LE(raises, 16);
    EXPECT_TRUE(lock.child().running());
}

INSTANTIATE_TEST_SUITE_P(Each, RaiseWar, ::testing::Values("", "matchbox"), test_name);

// ---- taken off the screen by another hand ----------------------------------------------

struct TakeOff {
    const char* name;
    const char* wm;
    std::vector<std::string> (*command)(unsigned long window);
};
void PrintTo(const TakeOff& t, std::ostream* os) { *os << t.name; }

std::string id(unsigned long window) { return std::to_string(window); }

const TakeOff kTakeOffs[] = {
    {"unmapped", "",
     [](unsigned long w) -> std::vector<std::string> {
         return {"xdotool", "windowunmap", id(w)};
     }},
    {"unmapped_under_openbox", "openbox",
     [](unsigned long w) -> std::vector<std::string> {
         return {"xdotool", "windowunmap", id(w)};
     }},
    {"iconified_by_openbox", "openbox",
     [](unsigned long w) -> std::vector<std::string> {
         return {"xdotool", "windowminimize", id(w)};
     }},
    {"openbox_shows_the_desktop", "openbox",
     [](unsigned long) -> std::vector<std::string> {
         return {"wmctrl", "-k", "on"};
     }},
    {"iconified_by_twm", "twm",
     [](unsigned long w) -> std::vector<std::string> {
         return {"xdotool", "windowminimize", id(w)};
     }},
};

class TakenOffTheScreen : public ::testing::TestWithParam<TakeOff> {};

// Off the screen by anyone's hand, the lock screen counts as hidden, as a hide request makes
// it: the light on, the dark countdown stopped, with the lines a hide prints. A show request
// later brings it back and starts the countdown again.
TEST_P(TakenOffTheScreen, CountsAsHidden) {
    const TakeOff& how = GetParam();
    X x;
    WindowManager wm(how.wm);
    ASSERT_TRUE(wm.running()) << wm.child().err();
    LockScreen lock;
    Child& quorvel = lock.child();
    ASSERT_TRUE(lock.start_shown(x)) << quorvel.err();
    const unsigned long window = x.mapped_window_of(quorvel.pid());
    ASSERT_TRUE(quorvel.wait_for_line(kDark, kDarkWithinMs)) << quorvel.err();
    ASSERT_TRUE(file_holds(lock.backlight(), "0\n"));

    const size_t before = quorvel.err_lines().size();
    Result r = run(how.command(window));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(x.wait_unmapped(quorvel.pid()))
        << "window " << window << ", now " << x.mapped_window_of(quorvel.pid()) << "\n"
        << quorvel.err();
    ASSERT_TRUE(quorvel.wait_for_line(kLight)) << quorvel.err();
    EXPECT_TRUE(file_holds(lock.backlight(), "1\n"));
    auto lines = quorvel.err_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()),
              (std::vector<std::string>{"stop dark timeout.", kLight, ""}));
    Result property = bus::get_mainwindow();
    EXPECT_NE(property.out.find("boolean false"), std::string::npos) << property.out;

    // Hidden, it does not dim again.
    sleep_ms(12000);
    EXPECT_EQ(quorvel.count_line(kDark), 1) << quorvel.err();

    Result shown = lock.run_again();
    EXPECT_EQ(shown.err, "send 'show_mainwindow(true)' signal, got result: 1.\n");
    EXPECT_TRUE(lock.wait_shown(x)) << quorvel.err();
    EXPECT_TRUE(quorvel.wait_for_line("reset dark timeout."));
    EXPECT_TRUE(wait_until([&] { return quorvel.count_line(kDark) == 2; }, kDarkWithinMs, 20))
        << "the show request did not start the countdown again";
}

INSTANTIATE_TEST_SUITE_P(Each, TakenOffTheScreen, ::testing::ValuesIn(kTakeOffs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
