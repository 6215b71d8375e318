// The board shows its state whatever happens to the window: another client's window mapped
// over it and taken away, an expose of the whole window, a stroke drawn while part of the board
// is covered. Each time, once the board is visible again, it must be exactly what it was (or
// what the same stroke leaves on a board nothing covered).
#include "e2e_gestures.hpp"
// After GoogleTest's headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>

using namespace gestures;

namespace {

using Pixels = std::vector<Rgb>;

// The board area as it is on the screen now.
Pixels board_pixels(X& x) { return x.area(kBoardX, kBoardY, kBoardSize, kBoardSize); }

// Waits until the board shows want; the differing pixel count of the last look otherwise.
int board_becomes(X& x, const Pixels& want, int timeout_ms = 3000) {
    int last = -1;
    wait_until([&] { return (last = differing(board_pixels(x), want)) == 0; }, timeout_ms, 5);
    return last;
}

// A window of another X client over a rectangle of the screen, in a colour nothing on the
// board has. It selects no input, so pointer events over it still go to the lock screen.
class Cover {
public:
    static constexpr unsigned long kColour = 0xff00ff;  // magenta
    Cover() : dpy_(XOpenDisplay(nullptr)) {
        if (!dpy_) throw std::runtime_error("cannot open display");
    }
    ~Cover() {
        if (window_) XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
    }
    // Maps the window over (left, top, width, height) of the screen and waits until it shows.
    bool show(X& x, int left, int top, int width, int height) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = kColour;
        window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), left, top, width, height, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attrs);
        XMapRaised(dpy_, window_);
        XSync(dpy_, False);
        const Rgb magenta{255, 0, 255};
        return wait_until([&] { return x.pixel(left + width / 2, top + height / 2) == magenta; },
                          3000, 2);
    }
    void hide() {
        XUnmapWindow(dpy_, window_);
        XSync(dpy_, False);
    }
    Display* display() const { return dpy_; }

private:
    Display* dpy_;
    Window window_ = 0;
};

// Every window of the tree under window, window included.
void collect_tree(Display* dpy, Window window, std::vector<Window>& out) {
    out.push_back(window);
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) collect_tree(dpy, children[i], out);
    if (children) XFree(children);
}

// The cover goes over the board's two left columns and the trail between them; the stroke
// touches cells of both covered and uncovered columns and ends on a cell, so that the board
// keeps lingering for the gesture time-out (1000 ms) after it ends.
const Points kStroke{cell_px(0, 0), cell_px(1, 0), cell_px(1, 1), cell_px(2, 2), cell_px(3, 2)};
constexpr int kCoverLeft = kBoardX + 20, kCoverTop = 40, kCoverWidth = 220, kCoverHeight = 300;

enum class Phase { Stroking, Lingering };
void PrintTo(Phase phase, std::ostream* os) {
    *os << (phase == Phase::Stroking ? "stroking" : "lingering");
}

class BoardRepaint : public ::testing::TestWithParam<Phase> {
protected:
    void SetUp() override { ASSERT_TRUE(lock.start_shown(x)) << lock.child().err(); }

    // Draws kStroke and, when lingering is asked for, releases the button; returns when the
    // lock screen has handled it all.
    void draw() {
        auto [fx, fy] = kStroke.front();
        x.move(fx, fy);
        x.press(1);
        x.move_through(kStroke);
        if (GetParam() == Phase::Lingering) x.release(1);
        ASSERT_TRUE(handled_so_far(lock, x));
        last_hit = Clock::now();
    }
    void TearDown() override {
        if (GetParam() == Phase::Stroking) x.release(1);
    }
    // The check must come before the gesture time-out resets the board.
    void expect_in_time() {
        EXPECT_LT(ms_since(last_hit), 900) << "too slow to see the board before its time-out "
                                              "(loaded machine?)";
    }

    X x;
    LockScreen lock;
    Clock::time_point last_hit;
};

TEST_P(BoardRepaint, WindowMappedOverTheBoardAndUnmappedLeavesItAsItWas) {
    draw();
    const Pixels before = board_pixels(x);
    ASSERT_GT(trail_pixels(x, 20, 40, 220, 300), 100) << "no trail under the cover to lose";
    Cover cover;
    ASSERT_TRUE(cover.show(x, kCoverLeft, kCoverTop, kCoverWidth, kCoverHeight));
    cover.hide();
    EXPECT_EQ(board_becomes(x, before), 0) << "board pixels differ after the cover went";
    expect_in_time();
}

TEST_P(BoardRepaint, ExposeOfTheWholeWindowRepaintsTrailAndCells) {
    draw();
    const Pixels before = board_pixels(x);
    Cover client;  // any client may ask the server to clear a window and expose it
    std::vector<Window> tree;
    collect_tree(client.display(), x.mapped_window_of(lock.child().pid()), tree);
    for (Window w : tree) XClearArea(client.display(), w, 0, 0, 0, 0, True);
    XSync(client.display(), False);
    EXPECT_EQ(board_becomes(x, before), 0) << "board pixels differ after the expose";
    expect_in_time();
}

INSTANTIATE_TEST_SUITE_P(While, BoardRepaint, ::testing::Values(Phase::Stroking, Phase::Lingering),
                         [](const auto& info) {
                             return info.param == Phase::Stroking ? "stroking" : "lingering";
                         });

// A one-dot tap, the board reset by its time-out, then an attempt elsewhere held down: the
// attempt's dots are all there and the tap's are gone, both as drawn and as an expose of the
// whole window repaints them from the board's state.
TEST(BoardRepaintAfterReset, AnAttemptAfterATapRepaintsAsItWasDrawn) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    const Pixels idle = board_pixels(x);
    auto [tx, ty] = cell_px(0, 0);
    x.move(tx, ty);
    x.press(1);
    x.move(tx + 1, ty);
    x.release(1);
    ASSERT_TRUE(handled_so_far(lock, x));
    ASSERT_GT(trail_pixels(x), 0) << "the tap drew no dot";
    ASSERT_EQ(board_becomes(x, idle), 0) << "the tap's time-out did not reset the board";

    const Points attempt{cell_px(3, 3), cell_px(2, 2), cell_px(2, 1)};
    x.move(attempt.front().first, attempt.front().second);
    x.press(1);
    x.move_through(attempt);
    ASSERT_TRUE(handled_so_far(lock, x));
    const auto last_hit = Clock::now();
    const Pixels drawn = board_pixels(x);
    Cover client;
    std::vector<Window> tree;
    collect_tree(client.display(), x.mapped_window_of(lock.child().pid()), tree);
    for (Window w : tree) XClearArea(client.display(), w, 0, 0, 0, 0, True);
    XSync(client.display(), False);
    // Looked at before the gesture time-out resets the board.
    EXPECT_EQ(board_becomes(x, drawn, 600), 0) << "board pixels differ after the expose";
    EXPECT_LT(ms_since(last_hit), 900) << "too slow to see the board before its time-out "
                                          "(loaded machine?)";
    x.release(1);
}

// A stroke drawn partly under another window shows completely once that window goes: the same
// pixels as the same stroke leaves on a board nothing covers. It begins beside the cover (a
// press on the cover would go to the cover's client) and goes on under it, where the lock
// screen, holding the pointer for the stroke, still gets every motion.
TEST(CoveredBoard, StrokeDrawnUnderACoverShowsOnceItGoes) {
    const Points stroke(kStroke.rbegin(), kStroke.rend());
    X x;
    Pixels reference;
    {
        LockScreen lock;
        ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
        x.stroke(stroke);
        ASSERT_TRUE(handled_so_far(lock, x));
        reference = board_pixels(x);
        ASSERT_GT(trail_pixels(x), 500);
        lock.child().kill();
        lock.child().wait();
    }
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Cover cover;
    ASSERT_TRUE(cover.show(x, kCoverLeft, kCoverTop, kCoverWidth, kCoverHeight));
    x.stroke(stroke);
    // Keys go to the window under the pointer: out from under the cover for the barrier key.
    auto [ox, oy] = board_px(440, 440);
    x.move(ox, oy);
    ASSERT_TRUE(handled_so_far(lock, x));
    auto last_hit = Clock::now();
    cover.hide();
    EXPECT_EQ(board_becomes(x, reference), 0) << "board pixels differ from the uncovered stroke";
    EXPECT_LT(ms_since(last_hit), 900) << "too slow to see the board before its time-out "
                                          "(loaded machine?)";
}

}  // namespace
