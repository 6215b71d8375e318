// Keeps the shown lock window on top with the input focus, through the window manager's own
// protocol where there is one: not every window manager keeps a keep-above window above the
// windows mapped after it (matchbox has no such state at all), and none has to.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace quorvel::src {

class Stacking {
public:
    // window is not owned; it outlives this object. shown says whether the program means it
    // to be on the screen, on_screen whether the server still has it mapped: a raise must
    // never map it again. Follows the server's word that another window covers it from now on.
    Stacking(GtkWidget* window, std::function<bool()> shown, std::function<bool()> on_screen);
    ~Stacking();
    Stacking(const Stacking&) = delete;
    Stacking& operator=(const Stacking&) = delete;

    // Raises the window and gives it the focus now: the toolkit's present, which asks the
    // window manager to activate it (_NET_ACTIVE_WINDOW with the server's time) or, without
    // one that knows the request, raises it and sets the focus itself.
    void activate();
    // The server says another window covers part or all of it: when that is a window the
    // window manager stacks, raises it again, almost at once the first time (a window manager
    // that covers it on the way to taking it off the screen, as twm's icon does, has done so
    // by then), then ever later while covering goes on. Another client that also insists on
    // the top (a second locker, a misbehaving panel) gets a few raises a second at first and
    // one every few seconds after that, never a raise war.
    void obscured();
    // Off the screen: a raise still waiting is dropped.
    void cancel();

private:
    static gboolean raise_now(gpointer self);
    static gboolean visibility_notified(GtkWidget* window, GdkEventVisibility* event,
                                        gpointer self);

    GtkWidget* window_;
    std::function<bool()> shown_;
    std::function<bool()> on_screen_;
    gulong visibility_handler_ = 0;
    guint pending_ = 0;
    int delay_ms_ = -1;  // before the next raise; -1 before the first
    gint64 last_raise_us_ = 0;
};

}  // namespace quorvel::src
