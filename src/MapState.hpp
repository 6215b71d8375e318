// Whether the X server has a window mapped, as the server reports it in the map and unmap
// events the toolkit selects on every top-level window, so no request has to ask the server.
// Another client can map or unmap the lock window behind the toolkit's back, which then still
// believes its own idea of the window.
#pragma once

#include <gdk/gdk.h>

#include <functional>

#include "GObjectRef.hpp"

namespace quorvel::src {

class MapState {
public:
    MapState() = default;
    // Stops following the window.
    ~MapState();
    MapState(const MapState&) = delete;
    MapState& operator=(const MapState&) = delete;

    // Follows window's map and unmap events from now on (once; later calls do nothing).
    void track(GdkWindow* window);
    // The last state the server has sent, also when the toolkit has not handled the event yet:
    // a request that asks comes through the bus, which can be read before the X connection.
    // False before track().
    bool mapped() const;
    // Waits up to timeout_ms for the server to report the window mapped (or unmapped); true
    // when it did.
    bool wait(bool mapped, int timeout_ms) const;
    // Called whenever the server reports the window unmapped, whoever unmapped it: the
    // program, another client, or a window manager that iconified or hid it.
    void on_unmapped(std::function<void()> handler) { on_unmapped_ = std::move(handler); }

private:
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);

    GObjectRef<GdkWindow> window_;
    bool mapped_ = false;  // as of the last event the toolkit read
    std::function<void()> on_unmapped_;
};

}  // namespace quorvel::src
