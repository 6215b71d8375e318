#include "MainLoop.hpp"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

// TERM, INT and HUP reach the loop through a pipe of our own: the toolkit's signal sources
// would start a thread for it.
int signal_pipe[2] = {-1, -1};

void on_ending_signal(int) {
    const int saved = errno;
    const char byte = 0;
    if (write(signal_pipe[1], &byte, 1) < 0) {
        // The pipe is full, so a quit is already on its way.
    }
    errno = saved;
}

// A signal ends the process as its default action would, only with the light back on first.
// Releasing the window and the service here would only take time (and, for the code it runs
// once, memory): the X server and the bus drop both when the process goes, as for any client.
gboolean on_signal_pipe_readable(gint fd, GIOCondition, gpointer) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    MainLoop::run_ending_handlers();
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace

void MainLoop::quit() {
    if (gtk_main_level() > 0)
        gtk_main_quit();
    else
        quit_requested = true;
}

void MainLoop::run() {
    // Caught through the loop rather than in a signal handler, so that what must happen before
    // the end (the light back on) runs on the main thread, between two events. A signal that
    // was ignored when the program started (HUP under nohup, INT for a shell's background job)
    // stays ignored, as for any daemon.
    constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous[3] = {};
    bool caught[3] = {};
    guint source = 0;
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action = {};
        action.sa_handler = on_ending_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i) {
            if (sigaction(signals[i], nullptr, &previous[i]) != 0 ||
                previous[i].sa_handler == SIG_IGN)
                continue;
            caught[i] = sigaction(signals[i], &action, nullptr) == 0;
        }
        source = g_unix_fd_add(signal_pipe[0], G_IO_IN, on_signal_pipe_readable, nullptr);
    }
    toolkit_io_error_handler = XSetIOErrorHandler(on_x_connection_lost);
    if (!quit_requested) gtk_main();
    XSetIOErrorHandler(toolkit_io_error_handler);
    // Still caught while the ending handlers run: a signal's default action there would end
    // the process between the truncating open of the backlight file and its write. One that
    // comes now only leaves a byte in the pipe; the program is ending anyway.
    run_ending_handlers();
    if (source) {
        for (int i = 0; i < 3; ++i)
            if (caught[i]) sigaction(signals[i], &previous[i], nullptr);
        g_source_remove(source);
        close(signal_pipe[0]);
        close(signal_pipe[1]);
        signal_pipe[0] = signal_pipe[1] = -1;
    }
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
