#include "Log.hpp"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvel::src::log {

namespace {

// How long a line may wait for a reader that is only slow (a logger on a loaded machine)
// before the stream counts as stalled. Once it is, lines are dropped without waiting until
// one goes through again, so a reader that stopped costs the lock screen this once.
constexpr int kGraceMs = 250;

// One standard stream as the lock screen writes its lines to it. A pipe is written through a
// non-blocking description of its own, opened anew on the same pipe: making the shared
// description non-blocking would change it for every command the lock screen starts (they
// inherit it) and for whoever else writes to that pipe, also between two of our lines. A
// socket takes a non-blocking send. Terminals, files and anything else are written as before.
class Stream {
public:
    Stream(int fd, const char* name) : fd_(fd), name_(name) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Writes text, whole lines, or drops and counts them (see Log.hpp).
    void write(std::string_view text);
    // The descriptor may hold another file now: looked at again before the next line.
    void replaced() {
        std::lock_guard<std::mutex> lock(mutex_);
        looked_ = false;
    }

private:
    enum class Kind { Plain, Pipe, Socket };

    // Looks at what the descriptor is, once: a line costs no more system calls than its
    // write. A caller that puts another file there says so (streams_replaced).
    void follow_descriptor();
    ssize_t write_once(const char* data, size_t size);
    // Writes as much of text as goes; waits up to the grace for room when may_wait. Sets
    // failed_ when an error that no waiting mends stopped it.
    size_t put(std::string_view text, bool may_wait);

    int fd_;
    const char* name_;
    Kind kind_ = Kind::Plain;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool known_ = false;
    bool looked_ = false;
    int own_fd_ = -1;
    bool failed_ = false;
    std::string pending_;  // the unwritten end of a line begun
    unsigned long long dropped_ = 0;
    std::mutex mutex_;  // the toolkit's messages may come from other threads
};

void Stream::follow_descriptor() {
    if (looked_) return;
    looked_ = true;
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        known_ = false;
        kind_ = Kind::Plain;
        return;
    }
    if (known_ && st.st_dev == dev_ && st.st_ino == ino_) return;
    known_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    if (own_fd_ >= 0) close(own_fd_);
    own_fd_ = -1;
    kind_ = Kind::Plain;
    if (S_ISFIFO(st.st_mode)) {
        char path[40];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
        own_fd_ = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (own_fd_ >= 0) kind_ = Kind::Pipe;
    } else if (S_ISSOCK(st.st_mode)) {
        kind_ = Kind::Socket;
    }
}

ssize_t Stream::write_once(const char* data, size_t size) {
    switch (kind_) {
        case Kind::Pipe:
            return ::write(own_fd_, data, size);
        case Kind::Socket: {
            const ssize_t sent = send(fd_, data, size, MSG_DONTWAIT);
            if (sent >= 0 || errno != ENOTSOCK) return sent;
            kind_ = Kind::Plain;
            break;
        }
        case Kind::Plain:
            break;
    }
    return ::write(fd_, data, size);
}

// The toolkit's monotonic clock, read without it: the program that forwards a request links no
// toolkit library.
int64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

size_t Stream::put(std::string_view text, bool may_wait) {
    size_t done = 0;
    int64_t deadline = 0;
    failed_ = false;
    while (done < text.size()) {
        const ssize_t n = write_once(text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const bool would_block = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!would_block) {
            failed_ = true;  // a reader gone, a full disk: lost, as ever
            break;
        }
        if (!may_wait) break;
        const int64_t now = monotonic_us();
        if (!deadline) deadline = now + kGraceMs * int64_t{1000};
        if (now >= deadline) break;
        pollfd room{kind_ == Kind::Pipe ? own_fd_ : fd_, POLLOUT, 0};
        poll(&room, 1, static_cast<int>((deadline - now + 999) / 1000));
    }
    return done;
}

size_t count_lines(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string dropped_note(const char* stream, unsigned long long count);

void Stream::write(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    follow_descriptor();
    if (!pending_.empty()) {
        pending_.erase(0, put(pending_, false));
        if (!pending_.empty() && !failed_) {
            dropped_ += count_lines(text);
            return;
        }
        pending_.clear();
    }
    if (dropped_) {
        const std::string note = dropped_note(name_, dropped_);
        const size_t written = put(note, false);
        if (written == 0 && !failed_) {
            dropped_ += count_lines(text);
            return;
        }
        dropped_ = 0;
        if (written < note.size() && !failed_) {
            pending_ = note.substr(written);
            dropped_ = count_lines(text);
            return;
        }
    }
    const size_t written = put(text, true);
    if (written == text.size() || failed_) return;
    // The line begun is finished before anything else; the lines after it are dropped.
    if (written > 0 && text[written - 1] != '\n') {
        const size_t end = text.find('\n', written);
        const size_t line_end = end == std::string_view::npos ? text.size() : end + 1;
        pending_ = text.substr(written, line_end - written);
        dropped_ += count_lines(text.substr(line_end));
    } else {
        dropped_ += count_lines(text.substr(written));
    }
}

// Never destroyed: lines are printed up to the process's last moment.
Stream& err() {
    static Stream& stream = *new Stream(STDERR_FILENO, "standard error");
    return stream;
}

Stream& out() {
    static Stream& stream = *new Stream(STDOUT_FILENO, "standard output");
    return stream;
}

// Numbers in the C format whatever the locale: the toolkit sets the user's locale at its
// start, and a decimal comma would run into the separators of the lines. A line is formatted
// on the stack (the heap only for a long one): the motion handler prints several per event.
class Text {
public:
    [[gnu::format(printf, 2, 0)]] Text(const char* format, va_list args) {
        static const locale_t c_numbers = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        const locale_t previous = c_numbers ? uselocale(c_numbers) : static_cast<locale_t>(0);
        va_list again;
        va_copy(again, args);
        const int size = std::vsnprintf(small_, sizeof small_, format, args);
        if (size >= 0 && static_cast<size_t>(size) < sizeof small_) {
            view_ = std::string_view(small_, static_cast<size_t>(size));
        } else if (size >= 0) {
            big_.resize(static_cast<size_t>(size) + 1);
            std::vsnprintf(big_.data(), big_.size(), format, again);
            big_.resize(static_cast<size_t>(size));
            view_ = big_;
        }
        va_end(again);
        if (previous) uselocale(previous);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    std::string_view view() const { return view_; }

private:
    char small_[256];
    std::string big_;
    std::string_view view_;
};

[[gnu::format(printf, 1, 2)]] std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Text text(format, args);
    va_end(args);
    return std::string(text.view());
}

// A line on standard error, worded by a printf format.
[[gnu::format(printf, 1, 2)]] void line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Text text(format, args);
    va_end(args);
    err().write(text.view());
}

// A line made of texts only, joined without printf: the motion handler prints two or three of
// them per event. A null text reads "(null)", as printf has it.
std::string_view text_of(const char* text) { return text ? text : "(null)"; }

void joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    char small[256];
    std::string big;
    char* begin = small;
    if (size > sizeof small) {
        big.resize(size);
        begin = big.data();
    }
    char* at = begin;
    for (const std::string_view part : parts) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    err().write(std::string_view(begin, size));
}

void put_line(const char* text) { joined({text_of(text), "\n"}); }

std::string dropped_note(const char* stream, unsigned long long count) {
    return format("quorvel: dropped %llu %s that %s could not take\n", count,
                  count == 1 ? "line" : "lines", stream);
}

// The program a start executes builds this file without the toolkit's part
// (QUORVEL_LOG_WITHOUT_TOOLKIT): it links no GLib, and the toolkit's messages are the module's.
#ifndef QUORVEL_LOG_WITHOUT_TOOLKIT
GLogWriterOutput glib_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                             gpointer data) {
    const char* domain = nullptr;
    for (gsize i = 0; i < n_fields; ++i)
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
            domain = static_cast<const char*>(fields[i].value);
    if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
    // Only the levels that always go to standard error as text are taken here; the journal,
    // and the informational levels that may go to standard output, stay the toolkit's.
    constexpr int kStandardError = G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING;
    if (!(level & kStandardError) || g_log_writer_is_journald(STDERR_FILENO))
        return g_log_writer_default(level, fields, n_fields, data);
    gchar* text = g_log_writer_format_fields(level, fields, n_fields,
                                             g_log_writer_supports_color(STDERR_FILENO));
    err().write(std::string(text) + "\n");
    g_free(text);
    return G_LOG_WRITER_HANDLED;
}

#endif

}  // namespace

#ifndef QUORVEL_LOG_WITHOUT_TOOLKIT
void take_toolkit_messages() { g_log_set_writer_func(glib_writer, nullptr, nullptr); }
#endif

void streams_replaced() {
    err().replaced();
    out().replaced();
}

void registering_object(const char* path) { line("register_object: %s\n", path); }
void hiding() { put_line("hiding..."); }
void request_answer(const char* call, int result) {
    line("send '%s' signal, got result: %d.\n", call, result);
}
void error_message(const char* message) { put_line(message ? message : ""); }
void service_request(const char* what) { line("%s.\n", what); }
void cannot_register(const char* path) { line("cannot register %s\n", path); }
void write_error(const char* reason) { line("quorvel: write error: %s\n", reason); }
void usage(const char* text) { std::fputs(text, stdout); }
void version(const char* version) { std::printf("quorvel %s\n", version); }

void file_missing(const char* path) { line("file '%s' doesn't exist.\n", path); }
void file_created(const char* path) { line("file '%s' has been created.\n", path); }
void file_not_created(const char* path, const char* message) {
    line("create file '%s' exception: %s\n", path, message ? message : "");
}
void deleting_file(const char* path) { line("delete file '%s'.\n", path); }

void building(const char* step) { line("%s() ...\n", step); }
void key_pressed(const char* string, unsigned keyval, unsigned keycode, unsigned is_modifier,
                 unsigned state) {
    line("on_key_pressed: %s, %u, %u, %u, %u\n", string ? string : "(null)", keyval, keycode,
         is_modifier, state);
}
void button(unsigned button, double x, double y, unsigned state) {
    line("on_button_pressed: %u, %f, %f, %u\n", button, x, y, state);
}
void cannot_load(const char* file, const char* message) {
    line("quorvel: cannot load %s: %s\n", file, message);
}
void point_color(const char* color) { joined({"point color: ", text_of(color), "\n"}); }
void point_colors(const char* outer, const char* inner, size_t count) {
    // One write: a write per line made this the slowest handler of a stroke.
    const std::string outer_line = std::string("point color: ") + outer + "\n";
    const std::string inner_line = std::string("point color: ") + inner + "\n";
    std::string text;
    text.reserve(count * (outer_line.size() + inner_line.size()));
    for (size_t i = 0; i < count; ++i) {
        text += outer_line;
        text += inner_line;
    }
    err().write(text);
}
void prompt(const char* text) { line("prompt: %s\n", text); }
void hold(int ms) { line("sleep: %d\n", ms); }
void dark_timeout(const char* what) { joined({text_of(what), " dark timeout.\n"}); }

void executing(const char* command_line) { line("execute: %s\n", command_line); }
void quitting() { put_line("quit..."); }

void backlight_read(const char* text) { out().write(format("read line: %s\n", text)); }
void backlight_set(const char* value) { line("set screen backlight power: %s\n", value); }
void file_error(const char* action, const char* path, int error_number) {
    line("Error %s file “%s”: %s\n", action, path,
         error_number ? std::strerror(error_number) : "short write");
}

void appearance_image(const char* prefix, const char* file) {
    line("%s.image: %s\n", prefix, file);
}
void appearance_background(const char* prefix, const char* color) {
    line("%s.background: %s\n", prefix, color);
}
void picture_size(const char* file, int width, int height) {
    line("size of %s is (%d, %d)\n", file, width, height);
}
void picture_loaded(const char* file) { line("%s has been loaded.\n", file); }
void font_configuration_refused(const char* file, const char* reason) {
    line("quorvel: not using the font configuration %s (%s); using the system's\n", file, reason);
}
void font_description(const char* description) { line("font_desc: %s\n", description); }
void font_size(int size) { line("font size: %d\n", size); }

#ifndef QUORVEL_LOG_WITHOUT_TOOLKIT
void failed_check(const char* operation, const char* condition) {
    g_return_if_fail_warning(G_LOG_DOMAIN, operation, condition);
}

void uncaught_error(const char* file, int line, GError** error) {
    g_critical("file %s: line %d: uncaught error: %s", file, line,
               error && *error ? (*error)->message : "");
    g_clear_error(error);
}

#endif

}  // namespace quorvel::src::log
