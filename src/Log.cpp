/*
 * Formats the program's messages, one function per event, so that wording and output stream are
 * settled in one place. Most lines go straight to stderr; usage, version and backlight_read write
 * to stdout, and the last two functions report through GLib's logging. Nothing is remembered
 * between calls. Text arguments are passed to the formatter as they are, so they must be non-null
 * except where a function substitutes something itself.
 */
#include "Log.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace quorvel::src::log {

namespace {

// The text is an argument and not the format, so a percent sign in it is printed literally.
void put_line(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

void registering_object(const char* path) { std::fprintf(stderr, "register_object: %s\n", path); }
void hiding() { put_line("hiding..."); }
void request_answer(const char* call, int result) {
    std::fprintf(stderr, "send '%s' signal, got result: %d.\n", call, result);
}
// A null message still produces a line, an empty one.
void error_message(const char* message) { put_line(message ? message : ""); }
void service_request(const char* what) { std::fprintf(stderr, "%s.\n", what); }
void cannot_register(const char* path) { std::fprintf(stderr, "cannot register %s\n", path); }
void write_error(const char* reason) { std::fprintf(stderr, "quorvel: write error: %s\n", reason); }
// fputs adds no newline, so the text must bring its own line endings.
void usage(const char* text) { std::fputs(text, stdout); }
void version(const char* version) { std::printf("quorvel %s\n", version); }

void file_missing(const char* path) { std::fprintf(stderr, "file '%s' doesn't exist.\n", path); }
void file_created(const char* path) { std::fprintf(stderr, "file '%s' has been created.\n", path); }
// A null message leaves the part after the colon empty.
void file_not_created(const char* path, const char* message) {
    std::fprintf(stderr, "create file '%s' exception: %s\n", path, message ? message : "");
}
void deleting_file(const char* path) { std::fprintf(stderr, "delete file '%s'.\n", path); }

void building(const char* step) { std::fprintf(stderr, "%s() ...\n", step); }
void key_pressed(const char* string, unsigned keyval, unsigned keycode, unsigned is_modifier,
                 unsigned state) {
    // A null string is replaced here because passing null to %s is undefined.
    std::fprintf(stderr, "on_key_pressed: %s, %u, %u, %u, %u\n", string ? string : "(null)", keyval,
                 keycode, is_modifier, state);
}
void button(unsigned button, double x, double y, unsigned state) {
    // %f prints six decimals, so an x of 12.5 appears as 12.500000.
    std::fprintf(stderr, "on_button_pressed: %u, %f, %f, %u\n", button, x, y, state);
}
void cannot_load(const char* file, const char* message) {
    std::fprintf(stderr, "quorvel: cannot load %s: %s\n", file, message);
}
void point_color(const char* color) { std::fprintf(stderr, "point color: %s\n", color); }
// Writes count pairs of lines, outer before inner in each pair. Both colours must be non-null
// because they are appended to a std::string.
void point_colors(const char* outer, const char* inner, size_t count) {
    // One write: a write per line made this the slowest handler of a stroke.
    const std::string outer_line = std::string("point color: ") + outer + "\n";
    const std::string inner_line = std::string("point color: ") + inner + "\n";
    std::string text;
    // Reserving the exact final size avoids regrowing the buffer in the loop. With two 7-character
    // colours each line is 13 + 7 + 1 = 21 bytes, so 9 points need 9 * 42 = 378.
    text.reserve(count * (outer_line.size() + inner_line.size()));
    for (size_t i = 0; i < count; ++i) {
        text += outer_line;
        text += inner_line;
    }
    // The length is passed explicitly, and a count of zero writes nothing.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
void prompt(const char* text) { std::fprintf(stderr, "prompt: %s\n", text); }
void hold(int ms) { std::fprintf(stderr, "sleep: %d\n", ms); }
void dark_timeout(const char* what) { std::fprintf(stderr, "%s dark timeout.\n", what); }

void executing(const char* command_line) { std::fprintf(stderr, "execute: %s\n", command_line); }
void quitting() { put_line("quit..."); }

void backlight_read(const char* text) {
    std::fprintf(stdout, "read line: %s\n", text);
    // stdout is usually buffered when it is not a terminal; flushing makes the line appear now and
    // keeps its place among the unbuffered stderr lines.
    std::fflush(stdout);
}
void backlight_set(const char* value) {
    std::fprintf(stderr, "set screen backlight power: %s\n", value);
}
// error_number is an errno value saved by the caller. Zero means that no system error was
// reported, and the line then says "short write".
void file_error(const char* action, const char* path, int error_number) {
    std::fprintf(stderr, "Error %s file “%s”: %s\n", action, path,
                 error_number ? std::strerror(error_number) : "short write");
}

void appearance_image(const char* prefix, const char* file) {
    std::fprintf(stderr, "%s.image: %s\n", prefix, file);
}
void appearance_background(const char* prefix, const char* color) {
    std::fprintf(stderr, "%s.background: %s\n", prefix, color);
}
void picture_size(const char* file, int width, int height) {
    std::fprintf(stderr, "size of %s is (%d, %d)\n", file, width, height);
}
void picture_loaded(const char* file) { std::fprintf(stderr, "%s has been loaded.\n", file); }
void font_configuration_refused(const char* file, const char* reason) {
    std::fprintf(stderr, "quorvel: not using the font configuration %s (%s); using the system's\n",
                 file, reason);
}
void font_description(const char* description) {
    std::fprintf(stderr, "font_desc: %s\n", description);
}
// Takes the size in Pango units as Pango returns it, with no conversion to points.
void font_size(int size) { std::fprintf(stderr, "font size: %d\n", size); }

// Reports through the same GLib function as g_return_if_fail, so a failed check appears as a
// critical message and aborts the process if criticals are made fatal. Otherwise it returns, and
// leaving the operation is up to the caller.
void failed_check(const char* operation, const char* condition) {
    g_return_if_fail_warning(G_LOG_DOMAIN, operation, condition);
}

// Logs the error and then consumes it. Both a null error and a pointer to null are accepted and
// give an empty message.
void uncaught_error(const char* file, int line, GError** error) {
    g_critical("file %s: line %d: uncaught error: %s", file, line,
               error && *error ? (*error)->message : "");
    // Comes after the message has been printed, since it frees the error that owns the text. It
    // also sets the caller's pointer to null, so the error cannot be freed twice and the variable
    // can be used again.
    g_clear_error(error);
}

}  // namespace quorvel::src::log
