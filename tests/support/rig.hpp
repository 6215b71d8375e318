// Test rig for end-to-end tests: child processes with captured output, real X input through
// XTest, pixels read back from the screen, and small waiting helpers. Every test binary that
// uses it runs under tests/rig/xrun, which gives it a private Xvfb display and session bus.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rig {

// Absolute path of a file in the build tree / source tree (set by CMake at compile time).
std::string build_path(const std::string& relative);
std::string source_path(const std::string& relative);

// Waits until pred() is true, polling every step_ms; false when timeout_ms ran out first.
bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000, int step_ms = 5);
void sleep_ms(int ms);
using Clock = std::chrono::steady_clock;
// Milliseconds from start until now.
long ms_since(Clock::time_point start);
// Waits until the file holds exactly content (a program may write it just after saying so).
bool file_holds(const std::string& path, const std::string& content, int timeout_ms = 5000);
bool starts_with(const std::string& text, const std::string& prefix);

// A started program whose stdout and stderr go to files of their own (so lines from other
// processes, such as the bus daemon, never mix in). Killed and reaped when destroyed.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t pid() const { return pid_; }
    bool running();
    // Exit status (0..255), 128+signal when killed; nullopt when still running after timeout.
    std::optional<int> wait(int timeout_ms = 5000);
    void kill(int sig = 15);
    std::string out() const;
    std::string err() const;
    std::vector<std::string> err_lines() const;
    std::vector<std::string> out_lines() const;
    // Waits until stderr holds the given complete line (or stdout, with from_stdout).
    bool wait_for_line(const std::string& line, int timeout_ms = 5000, bool from_stdout = false);
    // How many times the complete line occurs on stderr, and how many stderr lines begin with
    // prefix.
    int count_line(const std::string& line) const;
    int count_prefix(const std::string& prefix) const;

private:
    friend Child spawn(const std::vector<std::string>&, const std::map<std::string, std::string>&,
                       int);
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string dir_;
};

// The value that removes a variable from the child's environment in spawn() and run().
inline const std::string unset_env = "\x01unset";

// Starts argv[0] (searched on PATH) with stdin on /dev/null and extra environment entries.
// With stderr_fd, the child's standard error is that descriptor instead of a file (err() is
// then empty).
Child spawn(const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& env = {}, int stderr_fd = -1);

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs a program to its end (killed after timeout_ms) and returns what it printed.
Result run(const std::vector<std::string>& argv, int timeout_ms = 10000,
           const std::map<std::string, std::string>& env = {});

// Splits text into lines without their line ends.
std::vector<std::string> lines(const std::string& text);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// A fresh directory below the test's temporary folder, removed by nobody (the rig's tmp is).
std::string temp_dir();

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::string to_string(const Rgb& c);
// Readable colours in the failure messages of GoogleTest.
void PrintTo(const Rgb& c, std::ostream* os);
// How many pixels of two pictures of the same area differ; -1 when their sizes do.
int differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b);

// Window geometry in root coordinates.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// A connection to the rig's X server for input and inspection.
class X {
public:
    X();
    ~X();
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    // Pointer and buttons, in root (screen) coordinates. Each call is flushed and synced, so
    // the server has queued the event for its client when it returns.
    void move(int x, int y);
    void press(int button = 1);
    void release(int button = 1);
    void click(int x, int y, int button = 1);
    // A drag with the button through the given points, as a finger draws: the pointer goes to
    // the first point, the button goes down, move_through the rest, the button comes up.
    void stroke(const std::vector<std::pair<int, int>>& points, int button = 1);
    // Moves the pointer from points[0] (where it is) through the rest, one motion event every
    // 8 pixels along each segment and 2 ms apart; the buttons stay as they are.
    void move_through(const std::vector<std::pair<int, int>>& points);
    // Types one key given as an X keysym name ("q", "Return", "Escape"), with shift held if asked.
    // Modifiers may lead the name: "alt+y", "ctrl+a", "shift+Tab" hold them around the key.
    void key(const std::string& keysym, bool shift = false);
    // Gives window the input focus, as a window manager does when it activates it.
    void focus(unsigned long window);

    // Top-level windows whose _NET_WM_PID is pid: children of the root, or of the frames a
    // window manager put them in.
    std::vector<unsigned long> windows_of(pid_t pid);
    // A top-level window of pid that is viewable (mapped); 0 when there is none.
    unsigned long mapped_window_of(pid_t pid);
    // Waits until pid has no viewable top-level window.
    bool wait_unmapped(pid_t pid, int timeout_ms = 5000);
    // A viewable top-level window whose title (WM_NAME / _NET_WM_NAME) is title; 0 if none.
    unsigned long mapped_window_named(const std::string& title);
    // The same, also below the top level: under a window manager a program's window is a child
    // of the manager's frame.
    unsigned long mapped_client_named(const std::string& title);
    // The child of the root that holds window: its frame under a window manager, else itself.
    unsigned long top_level_of(unsigned long window);
    // Whether a window manager runs (it has set _NET_SUPPORTING_WM_CHECK on the root).
    bool window_manager_running();
    bool viewable(unsigned long window);
    Geometry geometry(unsigned long window);
    std::string title(unsigned long window);
    // Atom names held by a property of type ATOM (for example _NET_WM_STATE).
    std::vector<std::string> atom_list(unsigned long window, const std::string& property);
    // The raw 32-bit values of a CARDINAL/other format-32 property.
    std::vector<long> long_list(unsigned long window, const std::string& property);
    // WM_CLASS: instance name and class name.
    std::pair<std::string, std::string> wm_class(unsigned long window);
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    void close(unsigned long window);
    // Destroys the window from this connection, as another client (or a window manager's kill
    // of the window) does it without asking.
    void destroy(unsigned long window);

    // Pixel of the screen at root coordinates.
    Rgb pixel(int x, int y);
    // The pixels of a rectangle of the screen, row by row, read in one request (a pixel()
    // per point is one round trip each, too slow to watch an area while a program draws).
    std::vector<Rgb> area(int x, int y, int width, int height);
    // Saves the whole screen as a PNG file.
    void screenshot(const std::string& png_path);

    void sync();

private:
    struct Impl;
    Impl* impl_;
};

// A real window manager on the rig's display, in its stock configuration (a home and
// configuration folders of its own, so no user's settings apply), ended by process id when
// destroyed. Window managers a test names: "matchbox", "openbox", "twm"; "" is none.
class WindowManager {
public:
    // Starts it and waits until it manages the screen; running() is false when it did not.
    explicit WindowManager(const std::string& name);
    const std::string& name() const { return name_; }
    bool running() { return name_.empty() || child_.running(); }
    Child& child() { return child_; }

private:
    std::string name_;
    Child child_;
};

// The window managers of the tests that run under each: none, and the three above.
const std::vector<std::string>& window_managers();

}  // namespace rig
