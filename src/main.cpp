#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Log.hpp"
#include "Program.hpp"

namespace {

constexpr const char kUsage[] =
    "Usage: quorvel [TOOLKIT-OPTION...] [-h | -q]\n"
    "A gesture lock screen for small touch-screen devices: it covers the screen until one\n"
    "of the built-in gestures is drawn on its board of points.\n"
    "\n"
    "  quorvel       show the lock screen (or the one already running in this session)\n"
    "  quorvel -h    start it hidden (or hide the running one)\n"
    "  quorvel -q    end the running one (with none running, the same as no argument)\n"
    "\n"
    "  --help        print this help and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "The gestures, the bus interface and the files are described in quorvel(1): man quorvel\n";

// A help or version text that did not reach its reader (a full disk, a closed pipe) is a
// failure the caller should see, as with any other command-line tool.
int finish_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        quorvel::src::log::write_error(std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    quorvel::src::ensure_standard_descriptors();
    // One write per diagnostic line rather than one per fragment.
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    quorvel::src::log::take_toolkit_messages();

    // The toolkit's own options come off first, without opening the display, so that
    // "quorvel --display :1 --help" asks for help as well. Program::main's gtk_init then
    // finds the vector already parsed and only opens the display, in the one role that shows a
    // window.
    gtk_parse_args(&argc, &argv);
    // Answered before anything touches the display or the bus: asking for help must neither
    // cover the screen nor talk to a lock screen that is running.
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        quorvel::src::log::usage(kUsage);
        return finish_output();
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        quorvel::src::log::version(QUORVEL_VERSION);
        return finish_output();
    }
    // The kernel may let a sleep run late by the timer slack (50 us by default) to batch
    // wakeups; the 1 us pause after each repaint then took about 100 us of every bus request
    // that shows the window. The process has few timers, so precise wakeups cost nothing.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Everything of ours runs on this thread. The font library matches and sorts fonts in
    // short-lived threads of its own; each running at the same time as another would get a
    // heap of its own, whose pages stay counted after the thread is gone.
    mallopt(M_ARENA_MAX, 1);
    return quorvel::src::Program::main(argc, argv);
}
