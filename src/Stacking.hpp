// Keeps the shown lock window on top with the input focus, through the window manager's own
// protocol where there is one: not every window manager keeps a keep-above window above the
// windows mapped after it (matchbox has no such state at all), and none has to.
#pragma once

#include <gtk/gtk.h>

namespace quorvel::src {

class Stacking {
public:
    // window is not owned; it outlives this object.
    explicit Stacking(GtkWidget* window) : window_(window) {}
    ~Stacking();
    Stacking(const Stacking&) = delete;
    Stacking& operator=(const Stacking&) = delete;

    // Raises the window and gives it the focus now: the toolkit's present, which asks the
    // window manager to activate it (_NET_ACTIVE_WINDOW with the server's time) or, without
    // one that knows the request, raises it and sets the focus itself.
    void activate();
    // The server says another window covers part or all of it: raises it again, at once the
    // first time, then ever later while covering goes on. Another client that also insists on
    // the top (a second locker, a misbehaving panel) gets a few raises a second at first and
    // one every few seconds after that, never a raise war.
    void obscured();
    // Off the screen: a raise still waiting is dropped.
    void cancel();
    // How many raises obscured() has done so far.
    unsigned raises() const { return raises_; }

private:
    static gboolean raise_now(gpointer self);

    GtkWidget* window_;
    guint pending_ = 0;
    int delay_ms_ = 0;  // before the next raise
    gint64 last_raise_us_ = 0;
    unsigned raises_ = 0;
};

}  // namespace quorvel::src
