#include "Stacking.hpp"

#include <algorithm>

namespace quorvel::src {

namespace {

// The first raise after a quiet while is at once; each one soon after another waits twice as
// long as the one before, up to the longest wait. Covered this long after a raise, the
// window counts as quiet again.
constexpr int kFirstWaitMs = 250;
constexpr int kLongestWaitMs = 4000;
constexpr gint64 kQuietUs = 8 * G_USEC_PER_SEC;

}  // namespace

Stacking::~Stacking() { cancel(); }

void Stacking::activate() { gtk_window_present(GTK_WINDOW(window_)); }

void Stacking::obscured() {
    if (pending_) return;
    if (g_get_monotonic_time() - last_raise_us_ > kQuietUs) delay_ms_ = 0;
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
    self->delay_ms_ = self->delay_ms_ == 0 ? kFirstWaitMs
                                           : std::min(self->delay_ms_ * 2, kLongestWaitMs);
    ++self->raises_;
    self->activate();
    return FALSE;
}

}  // namespace quorvel::src
