#include "MainLoop.hpp"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <utility>
#include <vector>

namespace quorvel::src {

namespace {

bool quit_requested = false;

struct EndingHandler {
    unsigned id;
    std::function<void()> fn;
};

std::vector<EndingHandler> ending_handlers;

XIOErrorHandler toolkit_io_error_handler = nullptr;

// The X connection is gone: the toolkit's own handler reports it and ends the process at once,
// skipping every exit hook, so what must happen before the end happens here first.
int on_x_connection_lost(Display* display) {
    MainLoop::run_ending_handlers();
    return toolkit_io_error_handler ? toolkit_io_error_handler(display) : 0;
}

gboolean on_ending_signal(gpointer) {
    MainLoop::quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void MainLoop::quit() {
    if (gtk_main_level() > 0)
        gtk_main_quit();
    else
        quit_requested = true;
}

void MainLoop::run() {
    // Caught through the loop rather than in a signal handler, so that the loop ends the usual
    // way and everything after it (the light back on, the service leaving the bus) still runs.
    guint sources[3] = {};
    int i = 0;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sources[i++] = g_unix_signal_add(signal, on_ending_signal, nullptr);
    toolkit_io_error_handler = XSetIOErrorHandler(on_x_connection_lost);
    if (!quit_requested) gtk_main();
    XSetIOErrorHandler(toolkit_io_error_handler);
    for (guint source : sources) g_source_remove(source);
    run_ending_handlers();
}

unsigned MainLoop::add_ending_handler(std::function<void()> fn) {
    static unsigned last_id = 0;
    ending_handlers.push_back({++last_id, std::move(fn)});
    return last_id;
}

void MainLoop::remove_ending_handler(unsigned id) {
    for (auto it = ending_handlers.begin(); it != ending_handlers.end(); ++it)
        if (it->id == id) {
            ending_handlers.erase(it);
            return;
        }
}

void MainLoop::run_ending_handlers() {
    auto handlers = std::exchange(ending_handlers, {});
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) it->fn();
}

}  // namespace quorvel::src
