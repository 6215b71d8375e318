// The toolkit's main loop as the lock screen runs it. A quit asked for before the loop runs is
// kept; TERM, INT and HUP (unless ignored at start) end the process with status 0 between two
// events, once the ending handlers have run; and what has to happen before the process ends
// (the backlight back on) runs on every way out, including the toolkit's own immediate exit when
// the X server goes away. The window, the service and the processor end the program through
// here.
#pragma once

#include <functional>

namespace quorvel::src {

class MainLoop {
public:
    MainLoop() = delete;

    // Ends the main loop; a request made before the loop runs (while the window is first shown
    // and events are pumped) is kept and ends the program as soon as the loop would start.
    static void quit();
    // Runs the toolkit's main loop until a quit or one of TERM, INT and HUP (each unless it was
    // ignored at start), then the ending handlers (which also run when the X connection is lost
    // meanwhile). The signals stay caught until the ending handlers are done.
    static void run();

    // Registers fn to run once before the process ends: when run() returns, or when the X
    // connection is lost while it runs. Returns an id for remove_ending_handler.
    static unsigned add_ending_handler(std::function<void()> fn);
    static void remove_ending_handler(unsigned id);
    // Runs (and forgets) every registered ending handler, newest first.
    static void run_ending_handlers();
};

}  // namespace quorvel::src
