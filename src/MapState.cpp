/*
 * Follows one window's map state through a GDK filter and, for queries, through events Xlib has
 * queued but GDK has not dispatched. The filter updates mapped_ and runs the unmap handler;
 * mapped() prefers a queued event over mapped_, and wait() repeats mapped() between polls. Neither
 * query dispatches events, so the handler runs only from the filter.
 */
#include "MapState.hpp"

#include <gdk/gdkx.h>
#include <poll.h>

namespace quorvel::src {

namespace {

bool is_map_event_of(const XEvent* event, Window window) {
    // Events made with XSendEvent carry this flag and do not prove a change by the server.
    if (event->xany.send_event) return false;
    return (event->type == MapNotify && event->xmap.window == window) ||
           (event->type == UnmapNotify && event->xunmap.window == window);
}

struct QueuedMapState {
    Window window;
    int mapped;  // -1: no map event queued
};

Bool note_queued_map_event(Display*, XEvent* event, XPointer arg) {
    auto* state = reinterpret_cast<QueuedMapState*>(arg);
    // Later events overwrite earlier ones: a queued unmap followed by a map leaves 1.
    if (is_map_event_of(event, state->window)) state->mapped = event->type == MapNotify;
    return False;  // looks at every event and takes none
}

}  // namespace

MapState::~MapState() {
    // The filter holds a raw this, so it must go before the object does.
    if (window_) gdk_window_remove_filter(window_.get(), filter, this);
}

void MapState::track(GdkWindow* window) {
    if (window_ || !window) return;
    window_.reset(window);
    gdk_window_add_filter(window, filter, this);
}

GdkFilterReturn MapState::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<MapState*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (is_map_event_of(event, GDK_WINDOW_XID(self->window_.get()))) {
        self->mapped_ = event->type == MapNotify;
        if (!self->mapped_ && self->on_unmapped_) self->on_unmapped_();
    }
    return GDK_FILTER_CONTINUE;
}

bool MapState::mapped() const {
    if (!window_) return false;
    GdkWindow* window = window_.get();
    QueuedMapState queued{GDK_WINDOW_XID(window), -1};
    XEvent none;
    // Reads what has arrived on the connection, without waiting.
    XCheckIfEvent(GDK_WINDOW_XDISPLAY(window), &none, note_queued_map_event,
                  reinterpret_cast<XPointer>(&queued));
    if (queued.mapped >= 0) return queued.mapped;
    return mapped_;
}

bool MapState::wait(bool mapped, int timeout_ms) const {
    if (!window_) return false;
    const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    pollfd connection{ConnectionNumber(GDK_WINDOW_XDISPLAY(window_.get())), POLLIN, 0};
    // Checking before polling matters: events already in Xlib's queue would not wake poll.
    while (this->mapped() != mapped) {
        const gint64 left_us = deadline - g_get_monotonic_time();
        if (left_us <= 0) return false;
        // Rounds up: 400 µs left polls for 1 ms, not 0, which would spin.
        poll(&connection, 1, static_cast<int>(left_us / 1000) + 1);
    }
    return true;
}

}  // namespace quorvel::src
