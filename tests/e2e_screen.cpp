// The lock screen on a screen that changes its size while it runs, as RandR changes it (a
// bigger panel, a smaller one, a panel turned upright): it covers the new screen and lays
// itself out as a start at that size does. The rig's Xvfb can grow to 1024x800 (world.cmake);
// each test sets the size it starts with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lockscreen.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>

using namespace rig;

namespace {

struct Size {
    int width, height;
};

std::string text(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Sets the screen's size as a display's settings do, and waits until the server has it.
bool set_screen(Size s) {
    // xrandr also tries to keep the output's mode, which a smaller screen cannot hold, and
    // says so; the screen takes the size all the same.
    run({"xrandr", "--fb", text(s)});
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const bool done = wait_until([&] {
        XWindowAttributes root;
        XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root);
        return root.width == s.width && root.height == s.height;
    });
    XCloseDisplay(dpy);
    return done;
}

// Where the board's top-left corner is on the screen: the configured place (right of the
// labels) where it fits, the bottom of a screen turned upright (below the labels).
std::pair<int, int> board_origin(Size s) {
    if (kBoardX + kBoardSize <= s.width && kBoardY + kBoardSize <= s.height)
        return {kBoardX, kBoardY};
    return {s.width - kBoardSize, s.height - kBoardSize};
}

// The whole screen, without the clock's digits (a minute may turn between two pictures).
std::vector<Rgb> screen_without_clock(X& x, Size s) {
    std::vector<Rgb> pixels = x.area(0, 0, s.width, s.height);
    for (int y = kClockArea.top; y < kClockArea.top + kClockArea.height; ++y)
        for (int col = kClockArea.left; col < kClockArea.left + kClockArea.width; ++col)
            if (col < s.width && y < s.height) pixels[size_t(y) * s.width + col] = Rgb{};
    return pixels;
}

// The lock window covers the screen, and its board lies there with every point painted.
bool covers_with_board(X& x, LockScreen& lock, Size s) {
    return wait_until(
        [&] {
            const unsigned long window = x.mapped_window_of(lock.child().pid());
            const Geometry g = x.geometry(window);
            if (!window || g.x != 0 || g.y != 0 || g.width != s.width || g.height != s.height)
                return false;
            const auto [bx, by] = board_origin(s);
            for (int column = 0; column < kCells; ++column)
                for (int row = 0; row < kCells; ++row)
                    if (x.pixel(bx + cell_centre(column), by + cell_centre(row)) != kInactiveCentre)
                        return false;
            return true;
        },
        10000, 20);
}

struct Change {
    const char* name;
    Size from, to;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class ScreenSizeChange : public ::testing::TestWithParam<Change> {
protected:
    // Under the sanitizers the leak checker needs whole stacks to see that the list of
    // outputs GDK drops at a screen change are its own (tests/lsan.supp).
    static void SetUpTestSuite() {
        if (const char* options = std::getenv("ASAN_OPTIONS")) {
            const std::string whole = std::string(options) + ":fast_unwind_on_malloc=0";
            setenv("ASAN_OPTIONS", whole.c_str(), 1);
        }
    }
};

// After the change the screen shows what a start at the new size shows, pixel for pixel (the
// clock's digits aside), and the gestures can be drawn on the board where it now is.
TEST_P(ScreenSizeChange, LaysItselfOutAsAStartAtTheNewSize) {
    const Change& change = GetParam();
    X x;
    ASSERT_TRUE(set_screen(change.to));
    std::vector<Rgb> fresh;
    {
        LockScreen lock;
        lock.start();
        ASSERT_TRUE(covers_with_board(x, lock, change.to)) << lock.child().err();
        ASSERT_TRUE(handled_so_far(lock, x));
        fresh = screen_without_clock(x, change.to);
    }

    ASSERT_TRUE(set_screen(change.from));
    LockScreen lock;
    lock.start();
    ASSERT_TRUE(covers_with_board(x, lock, change.from)) << lock.child().err();
    ASSERT_TRUE(set_screen(change.to));
    EXPECT_TRUE(covers_with_board(x, lock, change.to)) << [&] {
        const unsigned long window = x.mapped_window_of(lock.child().pid());
        const Geometry g = x.geometry(window);
        return "at " + text(change.to) + ": the window is " + text({g.width, g.height}) + " at " +
               std::to_string(g.x) + "," + std::to_string(g.y);
    }();
    EXPECT_TRUE(wait_until(
        [&] { return differing(screen_without_clock(x, change.to), fresh) == 0; }, 10000, 50))
        << differing(screen_without_clock(x, change.to), fresh) << " pixels differ from a start at "
        << text(change.to);

    // The exit gesture, drawn where the board now is, ends the lock screen.
    const auto [bx, by] = board_origin(change.to);
    std::vector<std::pair<int, int>> path;
    for (auto [column, row] : kExitCells)
        path.push_back({bx + cell_centre(column), by + cell_centre(row)});
    x.stroke(path);
    EXPECT_EQ(lock.child().wait(10000), 0) << lock.child().err();
}

INSTANTIATE_TEST_SUITE_P(Each, ScreenSizeChange,
                         ::testing::Values(Change{"grow", {800, 480}, {1024, 768}},
                                           Change{"shrink", {1024, 768}, {800, 480}},
                                           Change{"rotate", {800, 480}, {480, 800}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
