// The slowest handler of a stroke, timed in-process: the motion event that activates a cell
// after a 1,000-point trail, which repaints the cell and all 1,001 trail dots at once.
//
//   handler-time [TRIALS]
//
// Runs on the current display with the real window (QUORVEL_DATADIR must point at the
// pictures). Each trial presses button 1, feeds 1,000 motion events that touch no cell, then
// one on the centre of cell (0,0). Each handler is timed together with the board's repaint of
// what it changed (if the handler left any for the main loop) and a round trip to the X
// server, so the server's drawing of what the handler asked for is counted too. Prints the
// median and the slowest activation, and the slowest of the other motion handlers, in ms.
// Diagnostics go to stderr, line buffered as in the program itself.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../tests/window_access.hpp"
#include "MainWindow.hpp"

using quorvel::src::MainWindow;
using Access = quorvel::src::MainWindowAccess;

namespace {

double now_ms() { return g_get_monotonic_time() / 1000.0; }

// What the main loop does right after a handler: the pending repaints, then (here) a round
// trip, so that the server has drawn them.
void repaint_and_sync() {
    gdk_window_process_all_updates();
    gdk_flush();
}

void pump() {
    while (gtk_events_pending()) gtk_main_iteration();
}

GdkEventButton button_event(GtkWidget* eventbox, GdkEventType type, double x, double y) {
    GdkEventButton e{};
    e.type = type;
    e.window = eventbox->window;
    e.send_event = TRUE;
    e.x = x;
    e.y = y;
    e.button = 1;
    return e;
}

GdkEventMotion motion_event(GtkWidget* eventbox, double x, double y) {
    GdkEventMotion e{};
    e.type = GDK_MOTION_NOTIFY;
    e.window = eventbox->window;
    e.send_event = TRUE;
    e.x = x;
    e.y = y;
    e.state = GDK_BUTTON1_MASK;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    gtk_init(&argc, &argv);
    MainWindow window;
    window.show_all();
    pump();
    GtkWidget* eventbox = Access::eventbox(window);

    std::vector<double> activations;
    double slowest_other = 0;
    for (int trial = 0; trial < trials; ++trial) {
        window.reset_board();
        pump();
        auto press = button_event(eventbox, GDK_BUTTON_PRESS, 30, 132);
        Access::board_pressed(window, eventbox, &press);
        // y = 132 lies halfway between the first two rows of centres: no cell is touched.
        int x = 10, dir = 1;
        for (int n = 0; n < 1000; ++n) {
            if (x + dir > 470 || x + dir < 10) dir = -dir;
            x += dir;
            auto motion = motion_event(eventbox, x, 132);
            double t = now_ms();
            Access::board_motion(window, eventbox, &motion);
            repaint_and_sync();
            slowest_other = std::max(slowest_other, now_ms() - t);
        }
        auto hit = motion_event(eventbox, 78, 78);
        double t = now_ms();
        Access::board_motion(window, eventbox, &hit);
        repaint_and_sync();
        activations.push_back(now_ms() - t);
        auto release = button_event(eventbox, GDK_BUTTON_RELEASE, 78, 78);
        Access::board_released(window, eventbox, &release);
        pump();
    }
    std::sort(activations.begin(), activations.end());
    std::printf("activation_median_ms=%.3f activation_max_ms=%.3f other_max_ms=%.3f\n",
                activations[activations.size() / 2], activations.back(), slowest_other);
    return 0;
}
