/*
 * Starts programs as child processes with their output captured in files, sends synthetic input to
 * the X server, and reads back windows, properties and pixels. spawn() builds the argument and
 * environment arrays and returns a Child; Child::running() is where the process is reaped, and
 * wait(), kill() and the destructor rely on the pid_ and status_ it maintains. Conditions that
 * take time are polled through wait_until(). X holds one display connection, and its constructor
 * first installs an error handler that lets lookups of vanished windows fail by return value
 * instead of ending the test. WindowManager joins both halves: it spawns a manager and polls the
 * display until that manager has taken over.
 */
#include "rig.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX has the program declare this itself; child_environment() copies the test's own environment
// from it.
extern char** environ;

namespace rig {

std::string build_path(const std::string& relative) {
    return std::string(RIG_BUILD_DIR) + "/" + relative;
}
std::string source_path(const std::string& relative) {
    return std::string(RIG_SOURCE_DIR) + "/" + relative;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The condition is tested before the first sleep, so one that already holds costs no delay and a
// timeout of 0 still tests it. It may run many times, and a slow condition can make the call last
// longer than timeout_ms.
bool wait_until(const std::function<bool()>& pred, int timeout_ms, int step_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pred()) return true;
        // One last test after the deadline catches a condition that became true during the final
        // sleep.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        sleep_ms(step_ms);
    }
}

long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A missing file reads as empty text, so waiting for empty content succeeds at once when the file
// does not exist.
bool file_holds(const std::string& path, const std::string& content, int timeout_ms) {
    return wait_until([&] { return read_file(path) == content; }, timeout_ms, 10);
}

bool starts_with(const std::string& text, const std::string& prefix) {
    // compare() clamps the length to the text's end, so a text shorter than the prefix compares
    // unequal instead of throwing. An empty prefix matches any text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A line end closes a line and does not open another: "a\n\nb" gives "a", "" and "b", while "a\n"
// gives just "a". Text after the last line end is returned as a line too.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Gives the bytes unchanged, and an empty string when the file cannot be opened; Child::err()
// depends on that when no stderr file was made.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed open leaves the stream in a failed state, so this test covers it as well.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string temp_dir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quorvel-test.XXXXXX";
    // mkdtemp() replaces the X's in place, so it needs a writable, null-terminated copy; the same
    // buffer then holds the real name.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    return buf.data();
}

// Two hex digits per channel: {20, 27, 37} becomes "#141b25".
std::string to_string(const Rgb& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rgb.
void PrintTo(const Rgb& c, std::ostream* os) { *os << to_string(c); }

int differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += !(a[i] == b[i]);
    return n;
}

// ---- child processes --------------------------------------------------------------------

Child::Child(Child&& other) noexcept { *this = std::move(other); }

// The process this object still owns is killed and reaped first, since its pid is about to be
// overwritten and nothing else could end it. The move constructor also comes through here, with
// pid_ still -1, so it kills nothing.
Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait(2000);
        }
        pid_ = other.pid_;
        status_ = other.status_;
        dir_ = std::move(other.dir_);
        // The moved-from object must forget the pid, or its destructor would kill the process that
        // now belongs to this one.
        other.pid_ = -1;
        other.status_.reset();
    }
    return *this;
}

Child::~Child() {
    // A known status_ means the process has been reaped and the system may have given its pid to
    // another process, so no signal is sent then.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        wait(2000);
    }
}

// Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) gives 137. A
// program that itself exits with 137 looks the same.
static std::optional<int> decode(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return std::nullopt;
}

// Asks without blocking and, when the child has ended, reaps it and stores the status. A pid can
// be reaped just once, so later calls answer from status_ and do not ask the system again.
bool Child::running() {
    if (pid_ <= 0 || status_) return false;
    int raw = 0;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
        status_ = decode(raw);
        return false;
    }
    return true;
}

// Returns at once when the status is already known, so it can be called repeatedly. On timeout the
// child is left running and the result is empty; ending it is up to the caller.
std::optional<int> Child::wait(int timeout_ms) {
    if (pid_ <= 0) return std::nullopt;
    wait_until([this] { return !running(); }, timeout_ms, 2);
    return status_;
}

void Child::kill(int sig) {
    // A child that has ended but is not yet reaped still holds its pid, so the signal cannot reach
    // another process.
    if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

// The file is read afresh on each call, so while the child runs this shows what it has written so
// far. Output the child still holds in its own buffers is not there yet.
std::string Child::out() const { return read_file(dir_ + "/stdout"); }
std::string Child::err() const { return read_file(dir_ + "/stderr"); }
std::vector<std::string> Child::err_lines() const { return lines(err()); }
std::vector<std::string> Child::out_lines() const { return lines(out()); }

// Lines written before the call count too, so a second wait for the same text returns at once;
// count_line() tells repeats apart.
bool Child::wait_for_line(const std::string& line, int timeout_ms, bool from_stdout) {
    return wait_until(
        [&] {
            std::string text = from_stdout ? out() : err();
            for (const auto& l : lines(text))
                if (l == line) return true;
            return false;
        },
        timeout_ms, 5);
}

int Child::count_line(const std::string& line) const {
    int n = 0;
    for (const auto& l : err_lines())
        if (l == line) ++n;
    return n;
}

int Child::count_prefix(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : err_lines()) n += starts_with(l, prefix);
    return n;
}

// Starts from the test's own environment and lays the extra entries over it. The map keeps one
// entry per name, so an override replaces the inherited value and does not stand beside it.
static std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        // Split at the first '=', because a value may contain more of them: "A=b=c" is the name
        // "A" with the value "b=c".
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : extra) {
        if (v == unset_env)
            env.erase(k);
        else
            env[k] = v;
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// A program of the build tree, run through the cross build's emulator ("|"-separated words).
static std::vector<std::string> with_emulator(const std::vector<std::string>& argv) {
#ifdef RIG_EMULATOR
    const std::string build_dir = std::string(RIG_BUILD_DIR) + "/";
    // The prefix ends in '/', so a sibling folder whose name merely begins like the build tree's
    // does not match. Programs from elsewhere, such as the window managers, run without the
    // emulator.
    if (!argv.empty() && argv[0].compare(0, build_dir.size(), build_dir) == 0) {
        std::vector<std::string> emulated;
        std::string words = RIG_EMULATOR;
        // For "a|b" the first round takes "a" (0 to 1) and the second "b" (2 to 3); start is then
        // 4, past the size of 3, and the loop ends. Empty words are kept, also one after a
        // trailing '|'.
        for (size_t start = 0, end; start <= words.size(); start = end + 1) {
            end = words.find('|', start);
            if (end == std::string::npos) end = words.size();
            emulated.push_back(words.substr(start, end - start));
        }
        emulated.insert(emulated.end(), argv.begin(), argv.end());
        return emulated;
    }
#endif
    return argv;
}

Child spawn(const std::vector<std::string>& given_argv,
            const std::map<std::string, std::string>& env, int stderr_fd) {
    // args below holds pointers into these strings, as envp does into envs, so both must live
    // until posix_spawnp() has returned.
    const std::vector<std::string> argv = with_emulator(given_argv);
    Child child;
    child.dir_ = temp_dir();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its standard input gets end of file instead of taking the terminal or
    // hanging.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (child.dir_ + "/stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The descriptor stays the caller's to close; the child gets a duplicate of it as its standard
    // error.
    if (stderr_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, (child.dir_ + "/stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto envs = child_environment(env);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp() returns the error number itself, hence strerror(rc) below and not errno. An
    // empty argv throws at at(0).
    int rc = posix_spawnp(&pid, argv.at(0).c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    // Set only after a successful start: when the call above fails, the Child being unwound has no
    // pid and signals nothing.
    child.pid_ = pid;
    return child;
}

Result run(const std::vector<std::string>& argv, int timeout_ms,
           const std::map<std::string, std::string>& env) {
    Child c = spawn(argv, env);
    Result r;
    auto st = c.wait(timeout_ms);
    // A program that overran its time is killed and normally reports 137 (128 + 9). The status is
    // -1 when not even that end was seen within two seconds.
    if (!st) {
        c.kill(SIGKILL);
        st = c.wait(2000);
    }
    r.status = st.value_or(-1);
    r.out = c.out();
    r.err = c.err();
    return r;
}

// ---- X -----------------------------------------------------------------------------------

struct X::Impl {
    // Kept here so that rig.hpp needs no Xlib header; it declares just the name Impl.
    Display* dpy = nullptr;
    Window root = 0;
};

// The programs under test create and destroy their windows while a test looks at them: a window
// that went away between a lookup and the next request is no failure of the test binary. Every
// other error still goes to Xlib's own handler, which ends the process.
static XErrorHandler xlib_error_handler = nullptr;
static int ignore_vanished_windows(Display* dpy, XErrorEvent* e) {
    // BadMatch is also what XSetInputFocus() gets for a window that is not viewable, and
    // XGetImage() for a rectangle reaching off the screen. Requests that return a reply still
    // report failure to their caller.
    if (e->error_code == BadWindow || e->error_code == BadMatch || e->error_code == BadDrawable)
        return 0;
    return xlib_error_handler ? xlib_error_handler(dpy, e) : 0;
}

X::X() : impl_(new Impl) {
    // The handler is process-wide. Without this guard a second X would store
    // ignore_vanished_windows as its own fallback, and any other error would then call it without
    // end.
    if (!xlib_error_handler) xlib_error_handler = XSetErrorHandler(ignore_vanished_windows);
    impl_->dpy = XOpenDisplay(nullptr);
    if (!impl_->dpy) throw std::runtime_error("cannot open display (run under tests/rig/xrun)");
    impl_->root = DefaultRootWindow(impl_->dpy);
}

X::~X() {
    XCloseDisplay(impl_->dpy);
    delete impl_;
}

// Waits for a round trip, so the server has processed the requests sent before and their errors
// have reached the handler. False keeps events that are already queued.
void X::sync() { XSync(impl_->dpy, False); }

void X::move(int x, int y) {
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(impl_->dpy, -1, x, y, CurrentTime);
    sync();
}

void X::press(int button) {
    XTestFakeButtonEvent(impl_->dpy, button, True, CurrentTime);
    sync();
}

void X::release(int button) {
    XTestFakeButtonEvent(impl_->dpy, button, False, CurrentTime);
    sync();
}

void X::click(int x, int y, int button) {
    move(x, y);
    press(button);
    release(button);
}

// A single point gives a press and a release in place, because move_through() has no segment to
// walk.
void X::stroke(const std::vector<std::pair<int, int>>& points, int button) {
    if (points.empty()) return;
    move(points[0].first, points[0].second);
    press(button);
    move_through(points);
    release(button);
}

void X::move_through(const std::vector<std::pair<int, int>>& points) {
    constexpr int kStep = 8, kPauseMs = 2;
    for (size_t i = 1; i < points.size(); ++i) {
        auto [x0, y0] = points[i - 1];
        auto [x1, y1] = points[i];
        // At least one step, so a repeated point still sends a motion. From (0,0) to (20,0), 20 /
        // 8 = 2.5 rounds up to 3 steps, at x = 7, 13 and 20.
        int n = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / kStep)));
        for (int k = 1; k <= n; ++k) {
            // Each position is computed from the segment's start, so rounding errors do not add up
            // and the last step lands exactly on the given point.
            move(x0 + static_cast<int>(std::lround((x1 - x0) * double(k) / n)),
                 y0 + static_cast<int>(std::lround((y1 - y0) * double(k) / n)));
            sleep_ms(kPauseMs);
        }
    }
}

void X::key(const std::string& keysym, bool shift) {
    static const std::pair<const char*, KeySym> modifiers[] = {
        {"alt+", XK_Alt_L}, {"ctrl+", XK_Control_L}, {"shift+", XK_Shift_L}};
    std::vector<KeyCode> held;
    if (shift) held.push_back(XKeysymToKeycode(impl_->dpy, XK_Shift_L));
    std::string name = keysym;
    // Prefixes are stripped until a pass finds none, so they may come in any order: "ctrl+alt+y"
    // loses "ctrl+" in the first pass and "alt+" in the second, leaving "y". A name that is
    // nothing but a prefix is not stripped to empty.
    for (bool more = true; more;) {
        more = false;
        for (const auto& [prefix, sym] : modifiers)
            if (name.size() > std::strlen(prefix) && name.rfind(prefix, 0) == 0) {
                held.push_back(XKeysymToKeycode(impl_->dpy, sym));
                name.erase(0, std::strlen(prefix));
                more = true;
            }
    }
    KeySym sym = XStringToKeysym(name.c_str());
    // Checked before any key goes down, so an unknown name leaves no modifier held on the server.
    if (sym == NoSymbol) throw std::runtime_error("unknown keysym " + keysym);
    KeyCode code = XKeysymToKeycode(impl_->dpy, sym);
    for (KeyCode c : held) XTestFakeKeyEvent(impl_->dpy, c, True, CurrentTime);
    XTestFakeKeyEvent(impl_->dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(impl_->dpy, code, False, CurrentTime);
    // Modifiers come up in the reverse order of going down, as nested holds do.
    for (auto c = held.rbegin(); c != held.rend(); ++c)
        XTestFakeKeyEvent(impl_->dpy, *c, False, CurrentTime);
    sync();
}

void X::focus(unsigned long window) {
    XSetInputFocus(impl_->dpy, window, RevertToPointerRoot, CurrentTime);
    sync();
}

// A missing property or a vanished window gives no bytes, with type None, format 0 and count 0,
// and callers test for that. Any of the three output pointers may be null.
static std::vector<unsigned char> property_bytes(Display* dpy, Window w, const char* name,
                                                 Atom* type_out, int* format_out,
                                                 unsigned long* count_out) {
    Atom prop = XInternAtom(dpy, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> out;
    if (XGetWindowProperty(dpy, w, prop, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib hands out format 32 items as C longs, whatever their size: three atoms take 24
        // bytes where long has 8, not 12. Formats 8 and 16 take 1 and 2 bytes per item.
        size_t unit = format == 32 ? sizeof(long) : format / 8;
        out.assign(data, data + count * unit);
        XFree(data);
    }
    if (type_out) *type_out = type;
    if (format_out) *format_out = format;
    if (count_out) *count_out = count;
    return out;
}

std::vector<long> X::long_list(unsigned long window, const std::string& property) {
    int format = 0;
    unsigned long count = 0;
    auto bytes = property_bytes(impl_->dpy, window, property.c_str(), nullptr, &format, &count);
    std::vector<long> out;
    // Also the way out for a missing property, whose format is 0. The cast below is valid for
    // format 32 alone.
    if (format != 32) return out;
    const long* values = reinterpret_cast<const long*>(bytes.data());
    out.assign(values, values + count);
    return out;
}

std::vector<std::string> X::atom_list(unsigned long window, const std::string& property) {
    std::vector<std::string> out;
    for (long a : long_list(window, property)) {
        char* name = XGetAtomName(impl_->dpy, static_cast<Atom>(a));
        if (name) {
            out.emplace_back(name);
            XFree(name);
        }
    }
    return out;
}

// The windows below parent whose _NET_WM_PID is pid, down to the depth of a window manager's
// frames (a client is never inside another client).
static void windows_below(X& x, Display* dpy, Window parent, pid_t pid, int depth,
                          std::vector<unsigned long>& out) {
    // A matching window is recorded and not searched further; others are entered while depth
    // lasts. When the parent has vanished, XQueryTree() fails and the branch adds nothing.
    Window root_ret, parent_ret;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, parent, &root_ret, &parent_ret, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
        auto pids = x.long_list(children[i], "_NET_WM_PID");
        if (!pids.empty() && pids[0] == pid)
            out.push_back(children[i]);
        else if (depth > 0)
            windows_below(x, dpy, children[i], pid, depth - 1, out);
    }
    if (children) XFree(children);
}

std::vector<unsigned long> X::windows_of(pid_t pid) {
    std::vector<unsigned long> out;
    // Depth 3 reaches four levels: the root's children and three levels below them.
    windows_below(*this, impl_->dpy, impl_->root, pid, 3, out);
    return out;
}

bool X::viewable(unsigned long window) {
    XWindowAttributes attrs;
    // Fails for a window that has gone, which therefore counts as not viewable.
    if (!XGetWindowAttributes(impl_->dpy, window, &attrs)) return false;
    // IsViewable needs the window and its ancestors mapped; a mapped window inside an unmapped
    // frame does not qualify.
    return attrs.map_state == IsViewable;
}

unsigned long X::mapped_window_of(pid_t pid) {
    for (auto w : windows_of(pid))
        if (viewable(w)) return w;
    return 0;
}

// Also true at once for a process that has not shown a window yet, so wait for the window to
// appear before relying on this.
bool X::wait_unmapped(pid_t pid, int timeout_ms) {
    return wait_until([&] { return mapped_window_of(pid) == 0; }, timeout_ms, 10);
}

// The desktop hints' name is preferred and WM_NAME is the fallback. The bytes are returned without
// conversion, and a window with neither has an empty title.
std::string X::title(unsigned long window) {
    Atom type = None;
    auto net = property_bytes(impl_->dpy, window, "_NET_WM_NAME", &type, nullptr, nullptr);
    if (!net.empty()) return std::string(net.begin(), net.end());
    auto plain = property_bytes(impl_->dpy, window, "WM_NAME", &type, nullptr, nullptr);
    return std::string(plain.begin(), plain.end());
}

// Looks at the root's direct children alone, so under a manager that reparents windows it sees the
// frames and not the clients inside.
unsigned long X::mapped_window_named(const std::string& title_text) {
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    unsigned long found = 0;
    if (!XQueryTree(impl_->dpy, impl_->root, &root_ret, &parent, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; ++i)
        if (viewable(children[i]) && title(children[i]) == title_text) found = children[i];
    if (children) XFree(children);
    return found;
}

static unsigned long viewable_named(X& x, Display* dpy, Window window, const std::string& title,
                                    int depth) {
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    unsigned long found = 0;
    if (!XQueryTree(dpy, window, &root_ret, &parent, &children, &n)) return 0;
    // A window that is not viewable is skipped with all below it, since nothing inside it can be
    // viewable. Here depth counts levels: 1 looks at the direct children and no further.
    for (unsigned int i = 0; i < n && !found; ++i)
        if (x.viewable(children[i]))
            found = x.title(children[i]) == title
                        ? children[i]
                        : (depth > 1 ? viewable_named(x, dpy, children[i], title, depth - 1) : 0);
    if (children) XFree(children);
    return found;
}

unsigned long X::mapped_client_named(const std::string& title_text) {
    // A frame holds the client at most a few windows down.
    return viewable_named(*this, impl_->dpy, impl_->root, title_text, 4);
}

unsigned long X::top_level_of(unsigned long window) {
    Window w = window;
    for (;;) {
        Window root_ret, parent;
        Window* children = nullptr;
        unsigned int n = 0;
        // If a window on the way up vanishes, the window asked about is returned unchanged.
        if (!XQueryTree(impl_->dpy, w, &root_ret, &parent, &children, &n)) return window;
        if (children) XFree(children);
        // The parent is None when the climb began at the root itself.
        if (parent == impl_->root || parent == None) return w;
        w = parent;
    }
}

bool X::window_manager_running() {
    // Rests on the property alone, so it stays false under a manager that does not set it.
    return !long_list(impl_->root, "_NET_SUPPORTING_WM_CHECK").empty();
}

Geometry X::geometry(unsigned long window) {
    Geometry g;
    XWindowAttributes attrs;
    // A vanished window gives an all-zero geometry.
    if (!XGetWindowAttributes(impl_->dpy, window, &attrs)) return g;
    Window child;
    // The attributes' own position is relative to the parent, which may be a frame, so the
    // window's origin is translated to root coordinates instead.
    XTranslateCoordinates(impl_->dpy, window, impl_->root, 0, 0, &g.x, &g.y, &child);
    g.width = attrs.width;
    g.height = attrs.height;
    return g;
}

// This is a request the program may answer in its own time or refuse. On return the server has the
// message, but the window may still be there; wait_unmapped() waits for the outcome.
void X::close(unsigned long window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(impl_->dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(impl_->dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(impl_->dpy, window, False, NoEventMask, &ev);
    sync();
}

void X::destroy(unsigned long window) {
    XDestroyWindow(impl_->dpy, window);
    sync();
}

// A window without WM_CLASS gives two empty strings.
std::pair<std::string, std::string> X::wm_class(unsigned long window) {
    XClassHint hint{};
    std::pair<std::string, std::string> out;
    if (XGetClassHint(impl_->dpy, window, &hint)) {
        out = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return out;
}

Rgb X::pixel(int x, int y) {
    XImage* img = XGetImage(impl_->dpy, impl_->root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) throw std::runtime_error("XGetImage failed");
    // The shifts assume a visual with 8 bits per channel and red highest: 0x141b25 gives 20, 27,
    // 37.
    unsigned long p = XGetPixel(img, 0, 0);
    Rgb c{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
          static_cast<int>(p & 0xff)};
    XDestroyImage(img);
    return c;
}

// Pixel (i, j) of the rectangle is at index j * width + i: in an area 240 wide, (3, 2) is at 483.
// The rectangle must lie wholly on the screen, or no image comes back and this throws.
std::vector<Rgb> X::area(int x, int y, int width, int height) {
    XImage* img = XGetImage(impl_->dpy, impl_->root, x, y, width, height, AllPlanes, ZPixmap);
    if (!img) throw std::runtime_error("XGetImage failed");
    std::vector<Rgb> out;
    out.reserve(static_cast<size_t>(width) * height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            unsigned long p = XGetPixel(img, i, j);
            out.push_back(Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                              static_cast<int>(p & 0xff)});
        }
    XDestroyImage(img);
    return out;
}

void X::screenshot(const std::string& png_path) {
    const char* display = std::getenv("DISPLAY");
    std::string cmd = std::string("xwd -root -silent -display '") + (display ? display : "") +
                      "' | /usr/bin/convert xwd:- '" + png_path + "'";
    // The shell reports the status of the pipe's last command, so a failing xwd shows through
    // convert, which then gets no picture to read.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("screenshot failed: " + cmd);
}

// ---- window managers ---------------------------------------------------------------------

const std::vector<std::string>& window_managers() {
    static const std::vector<std::string> names{"", "matchbox", "openbox", "twm"};
    return names;
}

// Whether some client has taken the root's substructure redirection, as only a window manager
// does, and, for one that speaks the desktop hints, has said so on the root. Looked at, never
// tried: a trial would take the redirection from the window manager that is starting.
static bool managing(const std::string& name) {
    // Opens a connection of its own for each look and closes it again, so it works without an X
    // object. A display that cannot be opened counts as not managed yet, and the caller polls on.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    XWindowAttributes attrs;
    bool redirected = XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &attrs) &&
                      (attrs.all_event_masks & SubstructureRedirectMask);
    // twm does not set the property read below, so for it the redirection is the only sign.
    if (redirected && name != "twm") {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, DefaultRootWindow(dpy),
                           XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        // One item is requested at most, so a count of 1 means the property is there and not
        // empty.
        redirected = data && count == 1;
        if (data) XFree(data);
    }
    XCloseDisplay(dpy);
    return redirected;
}

WindowManager::WindowManager(const std::string& name) : name_(name) {
    // With no name nothing is spawned; running() then answers true from the empty name, so tests
    // can treat this case like the others.
    if (name.empty()) return;
    const std::string home = temp_dir();
    // The window manager runs as a session starts it: not with the sanitized suite's plain
    // malloc for GLib (openbox ends with an abort under G_SLICE=always-malloc).
    const std::map<std::string, std::string> env{{"HOME", home},
                                                 {"XDG_CONFIG_HOME", home + "/.config"},
                                                 {"XDG_CONFIG_DIRS", "/etc/xdg"},
                                                 {"G_SLICE", unset_env}};
    std::vector<std::string> argv;
    if (name == "matchbox")
        argv = {"matchbox-window-manager"};
    else if (name == "openbox")
        argv = {"openbox", "--sm-disable"};
    else if (name == "twm")
        argv = {"twm", "-f", "/etc/X11/twm/system.twmrc"};
    else
        throw std::runtime_error("unknown window manager " + name);
    // child_ holds no process yet, so this assignment just takes over the new one.
    child_ = spawn(argv, env);
    // Also stops when the process ends, so a manager that fails to start does not cost the full
    // ten seconds.
    wait_until([&] { return !child_.running() || managing(name); }, 10000, 10);
}

}  // namespace rig
