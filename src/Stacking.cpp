#include "Stacking.hpp"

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

}  // namespace

Stacking::~Stacking() { cancel(); }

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
    if (self->on_screen_ && !self->on_screen_()) return FALSE;
    self->activate();
    return FALSE;
}

}  // namespace quorvel::src
