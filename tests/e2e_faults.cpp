// The lock screen against what users, scripts and other X clients were seen to do to it: strokes
// drawn while a command runs (a few, and a chattering panel's thousands), every way of ending
// it while the screen is dark, another client moving, shrinking and unmapping its window, a
// hidden start shown later, a button held through the idle time, and pictures that are far too
// large or no files at all.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "MainWindow.hpp"
#include "MapState.hpp"
#include "Pictures.hpp"
#include "bus.hpp"
#include "lockscreen.hpp"
#include "robust.hpp"
#include "window_access.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace rig;
using Points = std::vector<std::pair<int, int>>;

namespace {

const Points& kSleep = kSleepCells;
const Points& kShutdown = kShutdownCells;
const Points& kExit = kExitCells;

const std::string kDark = "set screen backlight power: 0";
const std::string kLight = "set screen backlight power: 1";
// The idle time is 10 s; load only ever delays a time-out.
constexpr int kDarkWithinMs = 25000;

bool wait_count(Child& child, const std::string& line, int count, int timeout_ms) {
    return wait_until([&] { return child.count_line(line) >= count; }, timeout_ms, 20);
}

// The cleared prompt is printed while the command still runs: its repaint handles what is
// pending, so a stroke sent the moment the line shows may still fall into the command and be
// dropped. Once a key sent afterwards is handled and the queue has had time to drain, the
// command has returned.
bool command_over(Child& child, X& x) {
    if (!handled_so_far(child, x)) return false;
    sleep_ms(300);
    return handled_so_far(child, x);
}

// The lock screen's main-thread stack as the kernel has grown it so far (it never shrinks).
long stack_kib(pid_t pid) { return robust::status_kib(pid, "VmStk:"); }

// Strokes through cell centres sent as fast as the server takes them, with no round trip per
// event, so that thousands fit into one held prompt.
void send_strokes(const std::vector<Points>& strokes) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open display");
    int sent = 0;
    for (const Points& cells : strokes) {
        const auto first = cell_px(cells[0].first, cells[0].second);
        // Beside the first centre, so that the move onto it after the press is a motion.
        XTestFakeMotionEvent(display, -1, first.first + 1, first.second, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        for (auto [column, row] : cells) {
            const auto at = cell_px(column, row);
            XTestFakeMotionEvent(display, -1, at.first, at.second, CurrentTime);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        if (++sent % 64 == 0) XFlush(display);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

std::string service_get_mainwindow() {
    Result r = bus::get_mainwindow();
    if (r.out.find("boolean true") != std::string::npos) return "true";
    if (r.out.find("boolean false") != std::string::npos) return "false";
    return r.out + r.err;
}

Result second_start(LockScreen& lock, const std::vector<std::string>& args = {}) {
    return lock.run_again(args);
}

// ---- strokes while a command runs -----------------------------------------------------------

// Strokes drawn while a command's prompt is held are dropped; what is drawn after the command
// has finished runs, in the order drawn.
TEST(StrokesDuringACommand, AreDroppedAndLaterOnesRunInOrder) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();

    x.stroke(cell_path(kSleep));
    ASSERT_TRUE(quorvel.wait_for_line("sleep: 2000", 10000)) << quorvel.err();
    x.stroke(cell_path(kShutdown));
    x.stroke(cell_path(kSleep));
    ASSERT_EQ(quorvel.count_line("prompt: "), 0) << "the strokes took longer than the hold";
    ASSERT_TRUE(wait_count(quorvel, "prompt: ", 1, 10000)) << quorvel.err();
    ASSERT_TRUE(command_over(quorvel, x));

    x.stroke(cell_path(kShutdown));
    ASSERT_TRUE(wait_count(quorvel, "prompt: ", 2, 10000)) << quorvel.err();
    ASSERT_TRUE(command_over(quorvel, x));
    x.stroke(cell_path(kSleep));
    ASSERT_TRUE(wait_count(quorvel, "prompt: ", 3, 10000)) << quorvel.err();
    ASSERT_TRUE(handled_so_far(quorvel, x));

    EXPECT_TRUE(wait_until([&] { return lock.ludrin_words().size() >= 3; }));
    EXPECT_EQ(lock.ludrin_words(), (std::vector<std::string>{"sleep", "shutdown", "sleep"}));
    std::vector<std::string> started;
    for (const auto& line : quorvel.err_lines())
        if (line.rfind("execute: ", 0) == 0) started.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(started, (std::vector<std::string>{"sleep", "shutdown", "sleep"})) << quorvel.err();
}

// A chattering panel: thousands of matching strokes, each with a prompt of its own, arrive while
// one prompt is held. The lock screen drops them on a flat stack and answers afterwards.
TEST(StrokesDuringACommand, ThousandsDuringAHoldAreDroppedOnAFlatStack) {
    constexpr int kStrokes = 4000;
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();
    const long stack_at_start = stack_kib(quorvel.pid());

    x.stroke(cell_path(kSleep));
    ASSERT_TRUE(quorvel.wait_for_line("sleep: 2000", 10000)) << quorvel.err();
    std::vector<Points> strokes;
    for (int i = 0; i < kStrokes; ++i) strokes.push_back(i % 2 ? kSleep : kShutdown);
    send_strokes(strokes);
    ASSERT_EQ(quorvel.count_line("prompt: "), 0) << "the burst took longer than the hold";

    ASSERT_TRUE(handled_so_far(quorvel, x)) << "the lock screen did not survive the burst";
    // Handled one inside the other, the strokes would each add a few kilobytes of stack.
    EXPECT_LT(stack_kib(quorvel.pid()) - stack_at_start, 512)
        << "stack grew from " << stack_at_start << " KiB";
    EXPECT_EQ(lock.ludrin_words(), std::vector<std::string>{"sleep"});
    EXPECT_EQ(quorvel.count_line("prompt: "), 1);

    x.stroke(cell_path(kShutdown));
    EXPECT_TRUE(wait_until([&] { return lock.ludrin_words().size() == 2; }, 10000));
    EXPECT_EQ(lock.ludrin_words(), (std::vector<std::string>{"sleep", "shutdown"}));
    ASSERT_TRUE(wait_count(quorvel, "prompt: ", 2, 10000)) << "the screen no longer answers";
}

// ---- ending while dark -----------------------------------------------------------------------

// TermInTheLightWrite: a quit through the bus (which leaves the light to the ending handlers),
// and a TERM that lands between the truncating open of the backlight file and the write of "1".
enum class End {
    QuitOption,
    QuitGesture,
    QKey,
    Term,
    Interrupt,
    Hangup,
    XServerGone,
    TermInTheLightWrite
};

// The environment that has the lock screen send itself TERM right after the second truncating
// open of its backlight file (the first switches the light off).
std::map<std::string, std::string> term_in_light_write(const LockScreen& lock) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TERM_AT_TRUNCATE},
            {"QUORVEL_TEST_TRUNCATE_FILE", lock.backlight()},
            {"QUORVEL_TEST_TRUNCATE_COUNT", "2"},
            // The sanitizers' runtime wants to be first; here it comes with the program.
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

struct Ending {
    const char* name;
    End how;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EndingWhileDark : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingWhileDark, TurnsTheLightOnFirst) {
    const End how = GetParam().how;
    LockScreen lock;
    Child& quorvel = lock.child();
    {
        X x;
        const auto env = how == End::TermInTheLightWrite ? term_in_light_write(lock)
                                                         : std::map<std::string, std::string>{};
        ASSERT_TRUE(lock.start_shown(x, {}, env)) << quorvel.err();
        ASSERT_TRUE(quorvel.wait_for_line(kDark, kDarkWithinMs)) << quorvel.err();
        ASSERT_TRUE(file_holds(lock.backlight(), "0\n")) << read_file(lock.backlight());
        if (how == End::QuitGesture) x.stroke(cell_path(kExit));
        if (how == End::QKey) x.key("q");
    }
    switch (how) {
        case End::QuitOption:
        case End::TermInTheLightWrite: {
            Result client = second_start(lock, {"-q"});
            EXPECT_EQ(client.err, "send 'quit_mainwindow(true)' signal, got result: 1.\n");
            break;
        }
        case End::Term:
            quorvel.kill(SIGTERM);
            break;
        case End::Interrupt:
            quorvel.kill(SIGINT);
            break;
        case End::Hangup:
            quorvel.kill(SIGHUP);
            break;
        case End::XServerGone: {
            const char* xvfb = std::getenv("QUORVEL_RIG_XVFB_PID");
            ASSERT_NE(xvfb, nullptr);
            ASSERT_EQ(::kill(std::atoi(xvfb), SIGTERM), 0);
            break;
        }
        default:
            break;
    }
    const auto status = quorvel.wait(15000);
    ASSERT_TRUE(status.has_value()) << "the lock screen did not end";
    // Losing its display ends the program through the toolkit's own exit.
    if (how != End::XServerGone) {
        EXPECT_EQ(*status, 0) << quorvel.err();
    }
    EXPECT_EQ(read_file(lock.backlight()), "1\n");
    EXPECT_EQ(quorvel.count_line(kLight), 1) << quorvel.err();
}

INSTANTIATE_TEST_SUITE_P(
    Each, EndingWhileDark,
    ::testing::Values(Ending{"quit_option", End::QuitOption},
                      Ending{"quit_gesture", End::QuitGesture}, Ending{"q_key", End::QKey},
                      Ending{"sigterm", End::Term}, Ending{"sigint", End::Interrupt},
                      Ending{"sighup", End::Hangup}, Ending{"x_server_gone", End::XServerGone},
                      Ending{"term_in_the_light_write", End::TermInTheLightWrite}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- signals ignored at start ---------------------------------------------------------------

// Started with a signal ignored (HUP under nohup, INT for a shell's background job), the lock
// screen keeps it ignored: the signal changes nothing, and it still ends the usual ways.
struct IgnoredSignal {
    const char* name;
    int number;
};
void PrintTo(const IgnoredSignal& s, std::ostream* os) { *os << s.name; }

class SignalIgnoredAtStart : public ::testing::TestWithParam<IgnoredSignal> {};

TEST_P(SignalIgnoredAtStart, StaysIgnored) {
    const IgnoredSignal& sig = GetParam();
    X x;
    LockScreen lock;
    lock.child() =
        spawn({"sh", "-c", std::string("trap '' ") + sig.name + "; exec \"$0\"", quorvel_binary()},
              lock.environment());
    Child& quorvel = lock.child();
    ASSERT_TRUE(lock.wait_shown(x)) << quorvel.err();

    quorvel.kill(sig.number);
    ASSERT_TRUE(command_over(quorvel, x)) << "ended by an ignored " << sig.name;
    x.key("q");
    EXPECT_EQ(quorvel.wait(5000), 0) << quorvel.err();
}

INSTANTIATE_TEST_SUITE_P(Each, SignalIgnoredAtStart,
                         ::testing::Values(IgnoredSignal{"HUP", SIGHUP},
                                           IgnoredSignal{"INT", SIGINT},
                                           IgnoredSignal{"TERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the idle countdown after a release that lights the screen -------------------------------

TEST(Dimming, GoesOnAfterAReleaseEndsADarkPeriod) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    Child& quorvel = lock.child();

    // A finger resting on the board through the whole idle time.
    const auto [px, py] = cell_px(0, 0);
    x.move(px, py);
    x.press(1);
    ASSERT_TRUE(quorvel.wait_for_line(kDark, kDarkWithinMs)) << quorvel.err();
    x.release(1);
    ASSERT_TRUE(quorvel.wait_for_line(kLight)) << quorvel.err();
    ASSERT_TRUE(file_holds(lock.backlight(), "1\n"));

    EXPECT_TRUE(wait_count(quorvel, kDark, 2, kDarkWithinMs))
        << "dimming stopped after the release";
    EXPECT_TRUE(file_holds(lock.backlight(), "0\n"));
}

// ---- the window against other clients ------------------------------------------------------

TEST(ShownWindow, ShowingPutsBackWhatAnotherClientChanged) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    const unsigned long window = x.mapped_window_of(lock.child().pid());
    ASSERT_NE(window, 0u);
    EXPECT_EQ(service_get_mainwindow(), "true");

    // Another client, with no window manager to stop it: moves and shrinks the lock screen,
    // unmaps it, and puts a window of its own over the screen.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XMoveResizeWindow(other, window, 300, 200, 100, 100);
    XUnmapWindow(other, window);
    Window cover = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 800, 480, 0, 0, 0);
    XMapWindow(other, cover);
    XSync(other, False);
    ASSERT_TRUE(wait_until([&] { return !x.viewable(window); }));
    EXPECT_EQ(service_get_mainwindow(), "false") << "the service says shown while it is not";

    Result shown = second_start(lock);
    EXPECT_EQ(shown.err, "send 'show_mainwindow(true)' signal, got result: 1.\n");
    EXPECT_TRUE(x.viewable(window));
    EXPECT_TRUE(wait_until([&] {
        Geometry g = x.geometry(window);
        return g.x == 0 && g.y == 0 && g.width == 800 && g.height == 480;
    })) << "at "
        << x.geometry(window).x << "," << x.geometry(window).y << " size "
        << x.geometry(window).width << "x" << x.geometry(window).height;
    auto state = x.atom_list(window, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
    // Raised over the other client's window: the whole board and clock are painted.
    EXPECT_TRUE(lock.wait_shown(x));
    EXPECT_EQ(service_get_mainwindow(), "true");

    XDestroyWindow(other, cover);
    XCloseDisplay(other);
}

// The map state follows what the X server reports, also when another client maps or unmaps the
// window behind the toolkit's back, and counts an event the toolkit has not read yet.
TEST(MapState, FollowsTheServerNotTheToolkit) {
    gtk_init(nullptr, nullptr);
    quorvel::src::MapState state;
    EXPECT_FALSE(state.mapped());
    EXPECT_FALSE(state.wait(true, 10));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(window);
    state.track(window->window);
    EXPECT_FALSE(state.mapped());

    gtk_widget_show(window);
    EXPECT_TRUE(state.wait(true, 2000));
    while (gtk_events_pending()) gtk_main_iteration();
    EXPECT_TRUE(state.mapped());

    // Another client unmaps it: the toolkit still believes it shown, the state does not.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XUnmapWindow(other, gdk_x11_drawable_get_xid(window->window));
    XSync(other, False);
    EXPECT_TRUE(state.wait(false, 2000));
    EXPECT_TRUE(gtk_widget_get_visible(window));
    XMapWindow(other, gdk_x11_drawable_get_xid(window->window));
    XSync(other, False);
    EXPECT_TRUE(state.wait(true, 2000));
    XCloseDisplay(other);

    // Waiting for what is already so returns at once; for what does not come, after the time.
    const gint64 start = g_get_monotonic_time();
    EXPECT_FALSE(state.wait(false, 200));
    EXPECT_GE(g_get_monotonic_time() - start, 200 * 1000);
    gtk_widget_destroy(window);
}

// ---- the clock and the dark timer after a hidden start ---------------------------------------

TEST(HiddenStart, ShownLaterTheClockRunsAndTheScreenDims) {
    X x;
    LockScreen lock;
    Child& quorvel = lock.start({"-h"});
    ASSERT_TRUE(quorvel.wait_for_line("hiding...")) << quorvel.err();

    Result shown = second_start(lock);
    EXPECT_EQ(shown.err, "send 'show_mainwindow(true)' signal, got result: 1.\n");
    const auto since = Clock::now();
    ASSERT_TRUE(lock.wait_shown(x)) << quorvel.err();
    const auto clock_at_show = x.area(40, 190, 240, 94);

    ASSERT_TRUE(quorvel.wait_for_line(kDark, kDarkWithinMs)) << quorvel.err();
    EXPECT_GE(ms_since(since), 9000);

    // The clock changes with the minute's turn of the wall clock, not a minute after it was
    // started: within a second of the next turn (and not before it).
    using Wall = std::chrono::system_clock;
    auto turn = std::chrono::ceil<std::chrono::minutes>(Wall::now());
    if (turn - Wall::now() < std::chrono::milliseconds(1500)) turn += std::chrono::minutes(1);
    const auto before_turn = x.area(40, 190, 240, 94);
    std::this_thread::sleep_until(turn - std::chrono::milliseconds(300));
    // On a loaded machine the read may come back only after the turn: then it says nothing.
    const auto just_before = x.area(40, 190, 240, 94);
    if (Wall::now() < turn) {
        EXPECT_EQ(just_before, before_turn) << "the clock changed before the minute";
    }
    std::this_thread::sleep_until(turn);
    ASSERT_TRUE(wait_until([&] { return x.area(40, 190, 240, 94) != before_turn; }, 3000, 20))
        << "the clock did not change in the 3 s after the minute's turn";
    const auto late =
        std::chrono::duration_cast<std::chrono::milliseconds>(Wall::now() - turn).count();
    EXPECT_LE(late, 1200) << "the clock changed " << late << " ms after the minute's turn";
    EXPECT_NE(clock_at_show, x.area(40, 190, 240, 94));
}

// In-process, where the label's text can be read: showing a window that was never shown
// starts its clock and replaces the text it was built with at once.
TEST(HiddenStart, ShowStartsTheClockAndRefreshesItAtOnce) {
    setenv("QUORVEL_DATADIR", build_path("share/quorvel/").c_str(), 1);
    setenv("QUORVEL_BACKLIGHT_FILE", (temp_dir() + "/backlight_power").c_str(), 1);
    gtk_init(nullptr, nullptr);
    using Access = quorvel::src::MainWindowAccess;
    auto window = std::make_unique<quorvel::src::MainWindow>();
    GtkLabel* clock = GTK_LABEL(Access::time_label(*window));
    gtk_label_set_text(clock, "--:--");  // a text made long before
    ASSERT_FALSE(Access::timing_timer(*window)->is_running());

    const std::string before = window->get_current_time();
    window->show();
    const std::string after = window->get_current_time();
    EXPECT_TRUE(Access::timing_timer(*window)->is_running());
    const std::string text = gtk_label_get_text(clock);
    EXPECT_TRUE(text == before || text == after) << text;
}

// ---- pictures ------------------------------------------------------------------------------

void put_u32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void put_chunk(std::ofstream& file, const char* type, const std::string& data) {
    std::string chunk;
    put_u32(chunk, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
    file << chunk << body;
    std::string tail;
    put_u32(tail, static_cast<uint32_t>(crc));
    file << tail;
}

// A valid PNG of one colour at any size: one bit per pixel by default, so that even 30000 x
// 30000 takes a moment to make and little room; with 8 bits, of the kind the own reader takes.
void write_png(const std::string& path, int width, int height, int bit_depth = 1) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << std::string("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32(header, width);
    put_u32(header, height);
    header += static_cast<char>(bit_depth);
    header += std::string("\x03\x00\x00\x00", 4);  // palette, no interlace
    put_chunk(file, "IHDR", header);
    put_chunk(file, "PLTE", std::string("\x30\x60\x90", 3));

    // The filter byte, then the pixels.
    const std::string row(1 + (size_t(width) * bit_depth + 7) / 8, '\0');
    z_stream z{};
    deflateInit(&z, 1);
    std::string compressed;
    char buffer[1 << 16];
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    put_chunk(file, "IDAT", compressed);
    put_chunk(file, "IEND", "");
}

// A JPEG under a picture's name: the size is then read by the toolkit, not from a PNG header.
void write_jpeg(const std::string& path, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    ASSERT_NE(pixbuf, nullptr);
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, nullptr))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(pixbuf);
}

// A picture file as it can be found in the data directory.
struct Picture {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool accepted;
};
void PrintTo(const Picture& p, std::ostream* os) { *os << p.name; }

const Picture kPictures[] = {
    {"at_the_bound_across", [](const std::string& p) { write_png(p, 4096, 1); }, true},
    {"at_the_bound_down", [](const std::string& p) { write_png(p, 1, 4096); }, true},
    {"one_too_wide", [](const std::string& p) { write_png(p, 4097, 1); }, false},
    {"one_too_tall", [](const std::string& p) { write_png(p, 1, 4097); }, false},
    {"wider_than_x_allows", [](const std::string& p) { write_png(p, 40000, 1); }, false},
    {"huge", [](const std::string& p) { write_png(p, 30000, 30000); }, false},
    {"jpeg_within", [](const std::string& p) { write_jpeg(p, 64, 64); }, true},
    {"jpeg_one_too_wide", [](const std::string& p) { write_jpeg(p, 4097, 8); }, false},
    {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
    {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
};

class PictureLoader : public ::testing::TestWithParam<Picture> {};

TEST_P(PictureLoader, ReadsOnlyRegularFilesOfABoundedSize) {
    const Picture& picture = GetParam();
    const std::string path = temp_dir() + "/picture.png";
    picture.make(path);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = quorvel::src::load_picture(path.c_str(), &error);
    EXPECT_EQ(pixbuf != nullptr, picture.accepted) << (error ? error->message : "");
    EXPECT_EQ(error != nullptr, !picture.accepted);
    if (pixbuf) g_object_unref(pixbuf);
    g_clear_error(&error);
}

INSTANTIATE_TEST_SUITE_P(Each, PictureLoader, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

// The real lock screen with one of its pictures replaced. A refused background is left out, as
// a missing one is (warned about, the window shown without it); a refused point picture stops
// the program before any window, as a missing one does.
struct BadPicture {
    const char* file;
    const char* kind;
    bool background;
};
void PrintTo(const BadPicture& p, std::ostream* os) { *os << p.file << "/" << p.kind; }

class RefusedPicture : public ::testing::TestWithParam<BadPicture> {};

TEST_P(RefusedPicture, TakesTheMissingPicturesPath) {
    const BadPicture& bad = GetParam();
    const std::string dir = private_data_dir();
    const std::string path = dir + bad.file;
    std::filesystem::remove(path);
    for (const Picture& p : kPictures)
        if (std::string(p.name) == bad.kind) p.make(path);

    X x;
    LockScreen lock;
    Child& quorvel = lock.start({}, {{"QUORVEL_DATADIR", dir}});
    auto lines_about = [&](const std::string& prefix) { return quorvel.count_prefix(prefix); };
    if (bad.background) {
        EXPECT_TRUE(wait_until([&] { return x.mapped_window_of(quorvel.pid()) != 0; }, 10000))
            << quorvel.err();
        EXPECT_TRUE(quorvel.running());
        EXPECT_EQ(lines_about("size of " + path), 0) << quorvel.err();
        EXPECT_NE(quorvel.err().find("WARNING **"), std::string::npos) << quorvel.err();
        x.key("q");
        EXPECT_EQ(quorvel.wait(5000), 0);
    } else {
        EXPECT_EQ(quorvel.wait(10000), 1) << quorvel.err();
        EXPECT_EQ(lines_about("quorvel: cannot load " + path + ": "), 1) << quorvel.err();
        EXPECT_TRUE(x.windows_of(quorvel.pid()).empty() || x.mapped_window_of(quorvel.pid()) == 0);
    }
}

// Broken PNG files of the kind the own reader takes: read once, refused at once. The reader
// gives up on them itself, and neither the toolkit's loader nor the second use of a background
// reads them again; and libpng allocates no more than such a picture needs, however much a
// chunk claims.
struct Damage {
    const char* name;
    std::function<void(const std::string& path)> make;
};

const Damage kDamages[] = {
    {"bad_image_data_checksum",
     [](const std::string& p) {
         write_png(p, 64, 64, 8);
         std::string bytes = read_file(p);
         bytes[bytes.size() - 16] ^= 0x5a;  // the CRC of IDAT, which IEND's 12 bytes follow
         write_file(p, bytes);
     }},
    {"text_chunk_of_2_gb_in_44_bytes",
     [](const std::string& p) {
         std::ofstream file(p, std::ios::binary | std::ios::trunc);
         file << std::string("\x89PNG\r\n\x1a\n", 8);
         std::string header;
         put_u32(header, 16);
         put_u32(header, 16);
         header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
         put_chunk(file, "IHDR", header);
         std::string text;
         put_u32(text, 0x7fffffff);
         file << text << "tEXtabc";
     }},
};

struct DamagedFile {
    const char* file;
    const Damage* damage;
    bool background;
};
void PrintTo(const DamagedFile& d, std::ostream* os) { *os << d.file << "/" << d.damage->name; }

// How many times files named name were opened in the folder watch watches, since the last call.
int opens_of(int watch, const std::string& name) {
    int n = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(watch, buffer, sizeof buffer)) > 0)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            n += (event->mask & IN_OPEN) && event->len && name == event->name;
            at += sizeof(inotify_event) + event->len;
        }
    return n;
}

class DamagedPicture : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedPicture, IsReadOnceAndRefusedAtOnce) {
    const DamagedFile& bad = GetParam();
    const std::string dir = private_data_dir();
    const std::string path = dir + bad.file;
    std::filesystem::remove(path);
    bad.damage->make(path);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes watched as well: the kernel folds an event into the one before it when they are
    // the same, and an open then a close then an open are not.
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN | IN_CLOSE), 0);

    X x;
    LockScreen lock;
    Child& quorvel = lock.start({}, {{"QUORVEL_DATADIR", dir}});
    const std::string failure =
        "Failed to load image “" + path + "”: Fatal error in PNG image file: ";
    auto lines_with = [&](const std::string& part) {
        int n = 0;
        for (const auto& line : quorvel.err_lines()) n += line.find(part) != std::string::npos;
        return n;
    };
    if (bad.background) {
        ASSERT_TRUE(lock.wait_shown(x)) << quorvel.err();
        // Both uses of the background say why it is missing, as for a missing file.
        EXPECT_EQ(lines_with("WARNING **: "), 2) << quorvel.err();
        EXPECT_EQ(lines_with(failure), 2) << quorvel.err();
        EXPECT_LT(robust::status_kib(quorvel.pid(), "VmHWM:"), 256 * 1024);
        x.key("q");
        EXPECT_EQ(quorvel.wait(5000), 0);
    } else {
        EXPECT_EQ(quorvel.wait(10000), 1) << quorvel.err();
        EXPECT_EQ(lines_with("quorvel: cannot load " + path + ": " + failure), 1) << quorvel.err();
    }
    EXPECT_EQ(opens_of(watch, bad.file), 1);
    close(watch);
}

std::vector<DamagedFile> damaged_files() {
    std::vector<DamagedFile> out;
    for (const Damage& damage : kDamages) {
        out.push_back({"bk.png", &damage, true});
        out.push_back({"inactive.png", &damage, false});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Each, DamagedPicture, ::testing::ValuesIn(damaged_files()),
                         [](const auto& info) {
                             std::string name =
                                 std::string(info.param.file) + "_" + info.param.damage->name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

std::vector<BadPicture> bad_pictures() {
    std::vector<BadPicture> out;
    for (const char* kind : {"wider_than_x_allows", "huge", "fifo"}) {
        out.push_back({"bk.png", kind, true});
        out.push_back({"board_bk.png", kind, true});
        out.push_back({"inactive.png", kind, false});
        out.push_back({"active.png", kind, false});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Each, RefusedPicture, ::testing::ValuesIn(bad_pictures()),
                         [](const auto& info) {
                             std::string name =
                                 std::string(info.param.file) + "_" + info.param.kind;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
