// The lock screen's module: everything that needs the toolkit, loaded by the program a start
// executes (src/main.cpp) once that process owns the service's name, or at once when the command
// line holds what only the toolkit can parse.
#include "LockScreenModule.hpp"

#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/prctl.h>

#include "Launch.hpp"
#include "Log.hpp"
#include "Program.hpp"

extern "C" __attribute__((visibility("default"))) int quorvel_lock_screen_main(
    int argc, char** argv, DBusConnection* owner) {
    quorvel::src::log::take_toolkit_messages();
    // The toolkit's own options come off first, without opening the display, so that
    // "quorvel --display :1 --help" asks for help as well. Program's gtk_init then finds the
    // vector already parsed and only opens the display, in the one role that shows a window.
    gtk_parse_args(&argc, &argv);
    if (owner) return quorvel::src::Program::run(owner, argc, argv);

    // Answered before anything touches the display or the bus: asking for help must neither
    // cover the screen nor talk to a lock screen that is running.
    const int answered = quorvel::src::answer_help_or_version(argc, argv);
    if (answered >= 0) return answered;
    // As the program does before it asks the bus (src/main.cpp says why).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    mallopt(M_ARENA_MAX, 1);
    return quorvel::src::Program::main(argc, argv);
}
