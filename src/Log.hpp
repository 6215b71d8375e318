// Every line the lock screen prints, worded here and nowhere else: the tests, the scripts and
// users' logs read these lines, so their texts are an interface. One function per line or per
// family of lines; each says the text it prints. Everything goes to standard error except the
// backlight echo, the usage and the version, which go to standard output.
#pragma once

#include <glib.h>

namespace quorvel::src::log {

// How every line goes out. Numbers are in the C format whatever the locale. A line that
// standard error (or output) cannot take without blocking, once a slow reader has had a
// quarter of a second, is dropped and counted instead: a logger that hangs must not freeze
// the lock screen. When a line goes through again, the count goes first, on a line of its own:
// "quorvel: dropped N lines that standard error could not take" ("1 line", "standard output").
// Terminals and files are written as ever.

// Has the toolkit's warnings and critical messages go out the same way (once, at the start).
void take_toolkit_messages();
// What standard error and output are is looked at once; a caller that puts another file at
// descriptor 1 or 2 later (a test's capture) calls this after each change.
void streams_replaced();

// ---- start and the remote control ------------------------------------------------------------

// "register_object: PATH"
void registering_object(const char* path);
// "hiding..." (started hidden, or a matched command hides the lock screen)
void hiding();
// "send 'CALL' signal, got result: RESULT." with CALL one of "show_mainwindow(true)",
// "show_mainwindow(false)", "quit_mainwindow(true)"
void request_answer(const char* call, int result);
// "MESSAGE": an error's message on a line of its own (a bus failure, a command that did not start)
void error_message(const char* message);
// "show mainwindow.", "hide mainwindow.", "quit mainwindow." (WHAT without the full stop)
void service_request(const char* what);
// "cannot register PATH"
void cannot_register(const char* path);
// "quorvel: write error: REASON" (standard output could not be written)
void write_error(const char* reason);
// The usage text and "quorvel VERSION", on standard output.
void usage(const char* text);
void version(const char* version);

// ---- files in the home folder ------------------------------------------------------------------

// "file 'PATH' doesn't exist."
void file_missing(const char* path);
// "file 'PATH' has been created."
void file_created(const char* path);
// "create file 'PATH' exception: MESSAGE"
void file_not_created(const char* path, const char* message);
// "delete file 'PATH'."
void deleting_file(const char* path);

// ---- the window ------------------------------------------------------------------------------

// "STEP() ..." for the steps of building the window, STEP without the parentheses
void building(const char* step);
// "on_key_pressed: STRING, KEYVAL, KEYCODE, IS_MODIFIER, STATE" (a null string as "(null)")
void key_pressed(const char* string, unsigned keyval, unsigned keycode, unsigned is_modifier,
                 unsigned state);
// "on_button_pressed: BUTTON, X, Y, STATE" for every button press and release
void button(unsigned button, double x, double y, unsigned state);
// "quorvel: cannot load FILE: MESSAGE" (a cell picture is missing: the program ends)
void cannot_load(const char* file, const char* message);
// "point color: COLOR" for a trail disc
void point_color(const char* color);
// The two lines of every trail dot again (outer and inner colour), count dots, in one write.
void point_colors(const char* outer, const char* inner, size_t count);
// "prompt: TEXT"
void prompt(const char* text);
// "sleep: MS" (a matched command's prompt is held)
void hold(int ms);
// "start dark timeout.", "reset dark timeout.", "stop dark timeout." (WHAT is the verb)
void dark_timeout(const char* what);

// ---- commands --------------------------------------------------------------------------------

// "execute: COMMAND LINE"
void executing(const char* command_line);
// "quit..."
void quitting();

// ---- the backlight -----------------------------------------------------------------------------

// On standard output, flushed: "read line: LINE" (the file's first line as read); a missing file
// is reported with file_missing.
void backlight_read(const char* line);
// "set screen backlight power: VALUE"
void backlight_set(const char* value);
// "Error ACTION file “PATH”: REASON", ACTION one of "opening", "reading", "writing to",
// "closing" (GLib's wording of file errors); error number 0 is a "short write"
void file_error(const char* action, const char* path, int error_number);

// ---- pictures and fonts ----------------------------------------------------------------------

// "PREFIX.image: FILE", "PREFIX.background: COLOR" (an appearance applied to a widget)
void appearance_image(const char* prefix, const char* file);
void appearance_background(const char* prefix, const char* color);
// "size of FILE is (WIDTH, HEIGHT)"
void picture_size(const char* file, int width, int height);
// "FILE has been loaded."
void picture_loaded(const char* file);
// "quorvel: not using the font configuration FILE (REASON); using the system's"
void font_configuration_refused(const char* file, const char* reason);
// "font_desc: DESCRIPTION", "font size: SIZE" (Pango units)
void font_description(const char* description);
void font_size(int size);

// ---- GLib's critical level -------------------------------------------------------------------

// "OPERATION: assertion 'CONDITION' failed", the way g_return_if_fail words it but naming the
// bare operation.
void failed_check(const char* operation, const char* condition);
// "file FILE: line LINE: uncaught error: MESSAGE", then clears *error (an unset one logs an
// empty message).
void uncaught_error(const char* file, int line, GError** error);

}  // namespace quorvel::src::log

// GLib's g_return_if_fail reports G_STRFUNC, which in C++ is the whole pretty signature; these
// report the bare operation name instead.
#define QV_RETURN_IF_FAIL(operation, expr)                       \
    do {                                                         \
        if (G_UNLIKELY(!(expr))) {                               \
            ::quorvel::src::log::failed_check(operation, #expr); \
            return;                                              \
        }                                                        \
    } while (0)

#define QV_RETURN_VAL_IF_FAIL(operation, expr, val)              \
    do {                                                         \
        if (G_UNLIKELY(!(expr))) {                               \
            ::quorvel::src::log::failed_check(operation, #expr); \
            return (val);                                        \
        }                                                        \
    } while (0)

// Logs *error (a GError**) as uncaught at the place of the call and clears it.
#define QV_UNCAUGHT_ERROR(error) ::quorvel::src::log::uncaught_error(__FILE__, __LINE__, error)
