#include "Stacking.hpp"

#include <gdk/gdkx.h>

#include <algorithm>

namespace quorvel::src {

namespace {

// The first raise after a quiet while comes almost at once; each one soon after another
// waits twice as long as the one before, up to the longest wait. Covered this long after a
// raise, the window counts as quiet again.
constexpr int kFirstWaitMs = 50;
constexpr int kSecondWaitMs = 250;
constexpr int kLongestWaitMs = 4000;
constexpr gint64 kQuietUs = gint64{8} * G_USEC_PER_SEC;

// Whether window or one of its children carries WM_STATE, which a window manager puts on every
// client window it manages.
bool holds_managed_client(Display* dpy, Window window, Atom wm_state) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success) {
        if (data) XFree(data);
        if (type != 0) return true;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; ++i) {
        data = nullptr;
        if (XGetWindowProperty(dpy, children[i], wm_state, 0, 0, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success)
            found = type != 0;
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// Whether a window that takes part in the stacking lies above window, a top-level window, and
// over part of it: an application's window, or a window manager's frame around one. Not an
// override-redirect window of its own (a menu, a tooltip, a notification, an on-screen
// keyboard), which no one stacks and which goes by itself.
bool covered_by_stacked_window(GdkWindow* window) {
    Display* dpy = GDK_WINDOW_XDISPLAY(window);
    const Atom wm_state =
        gdk_x11_get_xatom_by_name_for_display(gdk_drawable_get_display(window), "WM_STATE");
    Window self = GDK_WINDOW_XID(window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // The child of the root that holds it: itself, or a window manager's frame around it.
    for (;;) {
        if (!XQueryTree(dpy, self, &root, &parent, &children, &n)) return false;
        if (children) XFree(children);
        if (parent == root || !parent) break;
        self = parent;
    }
    XWindowAttributes own;
    if (!XGetWindowAttributes(dpy, self, &own)) return false;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return false;
    bool covered = false, above = false;
    for (unsigned int i = 0; i < n && !covered; ++i) {  // bottom to top
        if (children[i] == self) {
            above = true;
            continue;
        }
        XWindowAttributes other;
        if (!above || !XGetWindowAttributes(dpy, children[i], &other)) continue;
        covered = other.map_state == IsViewable && other.c_class == InputOutput &&
                  other.x < own.x + own.width && own.x < other.x + other.width &&
                  other.y < own.y + own.height && own.y < other.y + other.height &&
                  // matchbox makes its frames override-redirect
                  (!other.override_redirect || holds_managed_client(dpy, children[i], wm_state));
    }
    if (children) XFree(children);
    return covered;
}

}  // namespace

Stacking::Stacking(GtkWidget* window, std::function<bool()> shown, std::function<bool()> on_screen)
    : window_(window), shown_(std::move(shown)), on_screen_(std::move(on_screen)) {
    gtk_widget_add_events(window, GDK_VISIBILITY_NOTIFY_MASK);
    visibility_handler_ =
        g_signal_connect(window, "visibility-notify-event", G_CALLBACK(visibility_notified), this);
}

Stacking::~Stacking() {
    cancel();
    if (g_signal_handler_is_connected(window_, visibility_handler_))
        g_signal_handler_disconnect(window_, visibility_handler_);
}

gboolean Stacking::visibility_notified(GtkWidget*, GdkEventVisibility* event, gpointer data) {
    auto* self = static_cast<Stacking*>(data);
    if (self->shown_() && event->state != GDK_VISIBILITY_UNOBSCURED) self->obscured();
    return FALSE;
}

void Stacking::activate() { gtk_window_present(GTK_WINDOW(window_)); }

void Stacking::obscured() {
    if (pending_) return;
    if (delay_ms_ < 0 || g_get_monotonic_time() - last_raise_us_ > kQuietUs)
        delay_ms_ = kFirstWaitMs;
    pending_ = g_timeout_add(static_cast<guint>(delay_ms_), raise_now, this);
}

void Stacking::cancel() {
    if (!pending_) return;
    g_source_remove(pending_);
    pending_ = 0;
}

gboolean Stacking::raise_now(gpointer data) {
    auto* self = static_cast<Stacking*>(data);
    self->pending_ = 0;
    self->last_raise_us_ = g_get_monotonic_time();
    self->delay_ms_ = self->delay_ms_ < kSecondWaitMs
                          ? kSecondWaitMs
                          : std::min(self->delay_ms_ * 2, kLongestWaitMs);
    if (!self->shown_() || !self->on_screen_()) return FALSE;
    GdkWindow* window = self->window_->window;
    if (!window) return FALSE;
    // The windows looked at belong to other clients, which may destroy them meanwhile; one
    // that is gone covers nothing.
    gdk_error_trap_push();
    const bool covered = covered_by_stacked_window(window);
    gdk_error_trap_pop();
    if (!covered) return FALSE;
    self->activate();
    return FALSE;
}

}  // namespace quorvel::src
