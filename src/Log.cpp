#include "Log.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace quorvel::src::log {

namespace {

// Lines of an open batch wait here for its end; the main thread is the only one that prints.
int batch_depth = 0;
std::string pending;

void write_pending() {
    if (pending.empty()) return;
    std::fwrite(pending.data(), 1, pending.size(), stderr);
    std::fflush(stderr);
    pending.clear();
}

void say_text(const std::string& text) {
    if (batch_depth > 0) {
        pending += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (batch_depth > 0) {
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length > 0) {
            const size_t at = pending.size();
            pending.resize(at + static_cast<size_t>(length) + 1);
            std::vsnprintf(&pending[at], static_cast<size_t>(length) + 1, format, args);
            pending.resize(at + static_cast<size_t>(length));
        }
    } else {
        std::vfprintf(stderr, format, args);
    }
    va_end(args);
}

void put_line(const char* text) { say("%s\n", text); }

}  // namespace

Batch::Batch() { ++batch_depth; }
Batch::~Batch() {
    if (--batch_depth == 0) write_pending();
}

Unbatched::Unbatched() : depth_(batch_depth) {
    write_pending();
    batch_depth = 0;
}
Unbatched::~Unbatched() { batch_depth = depth_; }

void registering_object(const char* path) { say("register_object: %s\n", path); }
void hiding() { put_line("hiding..."); }
void request_answer(const char* call, int result) {
    say("send '%s' signal, got result: %d.\n", call, result);
}
void error_message(const char* message) { put_line(message ? message : ""); }
void service_request(const char* what) { say("%s.\n", what); }
void cannot_register(const char* path) { say("cannot register %s\n", path); }
void write_error(const char* reason) { say("quorvel: write error: %s\n", reason); }
void usage(const char* text) { std::fputs(text, stdout); }
void version(const char* version) { std::printf("quorvel %s\n", version); }

void file_missing(const char* path) { say("file '%s' doesn't exist.\n", path); }
void file_created(const char* path) { say("file '%s' has been created.\n", path); }
void file_not_created(const char* path, const char* message) {
    say("create file '%s' exception: %s\n", path, message ? message : "");
}
void deleting_file(const char* path) { say("delete file '%s'.\n", path); }

void building(const char* step) { say("%s() ...\n", step); }
void key_pressed(const char* string, unsigned keyval, unsigned keycode, unsigned is_modifier,
                 unsigned state) {
    say("on_key_pressed: %s, %u, %u, %u, %u\n", string ? string : "(null)", keyval, keycode,
        is_modifier, state);
}
void button(unsigned button, double x, double y, unsigned state) {
    say("on_button_pressed: %u, %f, %f, %u\n", button, x, y, state);
}
void cannot_load(const char* file, const char* message) {
    say("quorvel: cannot load %s: %s\n", file, message);
}
void point_color(const char* color) { say("point color: %s\n", color); }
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
    say_text(text);
}
void prompt(const char* text) { say("prompt: %s\n", text); }
void hold(int ms) { say("sleep: %d\n", ms); }
void dark_timeout(const char* what) { say("%s dark timeout.\n", what); }

void executing(const char* command_line) { say("execute: %s\n", command_line); }
void quitting() { put_line("quit..."); }

void backlight_read(const char* text) {
    std::fprintf(stdout, "read line: %s\n", text);
    std::fflush(stdout);
}
void backlight_set(const char* value) { say("set screen backlight power: %s\n", value); }
void file_error(const char* action, const char* path, int error_number) {
    say("Error %s file “%s”: %s\n", action, path,
        error_number ? std::strerror(error_number) : "short write");
}

void appearance_image(const char* prefix, const char* file) { say("%s.image: %s\n", prefix, file); }
void appearance_background(const char* prefix, const char* color) {
    say("%s.background: %s\n", prefix, color);
}
void picture_size(const char* file, int width, int height) {
    say("size of %s is (%d, %d)\n", file, width, height);
}
void picture_loaded(const char* file) { say("%s has been loaded.\n", file); }
void font_configuration_refused(const char* file, const char* reason) {
    say("quorvel: not using the font configuration %s (%s); using the system's\n", file, reason);
}
void font_description(const char* description) { say("font_desc: %s\n", description); }
void font_size(int size) { say("font size: %d\n", size); }

void failed_check(const char* operation, const char* condition) {
    g_return_if_fail_warning(G_LOG_DOMAIN, operation, condition);
}

void uncaught_error(const char* file, int line, GError** error) {
    g_critical("file %s: line %d: uncaught error: %s", file, line,
               error && *error ? (*error)->message : "");
    g_clear_error(error);
}

}  // namespace quorvel::src::log
