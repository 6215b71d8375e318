#include "TimeoutTimer.hpp"

#include <algorithm>
#include <utility>

namespace quorvel::src {

// What a scheduled source carries: the timer (null once the timer is gone) and the source's
// own id, so that the timer can forget the source when the main loop drops it.
struct TimeoutTimer::Scheduled {
    TimeoutTimer* timer;
    bool one_off = false;  // the rest of a postponed interval, not the timer's period
    guint id = 0;
};

TimeoutTimer::~TimeoutTimer() {
    if (destroyed_) *destroyed_ = true;
    auto sources = std::move(live_sources_);
    for (Scheduled* s : sources) {
        s->timer = nullptr;
        g_source_remove(s->id);
    }
}

void TimeoutTimer::start() { start_after(interval_, false); }

void TimeoutTimer::start_after(int32_t ms, bool one_off) {
    stopped_ = false;
    due_ = 0;
    auto* scheduled = new Scheduled{this, one_off};
    scheduled->id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max(ms, 0)),
                                       timeout_handler, scheduled, source_gone);
    live_sources_.push_back(scheduled);
    source_id_ = scheduled->id;
    source_ms_ = ms;
}

void TimeoutTimer::postpone() {
    // The scheduled expiry can only be moved later: not there yet when the source waits longer
    // than the interval now is (set_interval shortened it), so that one is replaced.
    if (!is_running() || source_ms_ > interval_) {
        reset();
        return;
    }
    due_ = g_get_monotonic_time() + gint64{std::max(interval_, 0)} * 1000;
}

void TimeoutTimer::reset() {
    if (source_id_ != 0) {
        guint id = source_id_;
        source_id_ = 0;
        g_source_remove(id);
    }
    start();
}

void TimeoutTimer::stop() {
    stopped_ = true;
    due_ = 0;
    if (source_id_ != 0) {
        guint id = source_id_;
        source_id_ = 0;
        g_source_remove(id);
    }
}

bool TimeoutTimer::on_elapsed() {
    bool result = false;
    bool destroyed = false;
    bool* outer = std::exchange(destroyed_, &destroyed);
    // Index loop over copies: a handler may connect another handler (moving the stored ones)
    // or destroy the timer (freeing them) while it runs.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        ElapsedHandler handler = handlers_[i];
        result = handler(*this);
        if (destroyed) {
            if (outer) *outer = true;
            return result;
        }
    }
    destroyed_ = outer;
    return result;
}

gboolean TimeoutTimer::timeout_handler(gpointer data) {
    auto* scheduled = static_cast<Scheduled*>(data);
    TimeoutTimer* self = scheduled->timer;
    if (!self || self->stopped_) return FALSE;
    if (self->due_ != 0 && scheduled->id == self->source_id_) {
        const gint64 early = self->due_ - g_get_monotonic_time();
        if (early > 0) {
            // Postponed since this was scheduled: wait out the rest, in whole milliseconds up.
            const gint64 ms = (early + 999) / 1000;
            self->start_after(static_cast<int32_t>(std::min<gint64>(ms, G_MAXINT32)), true);
            return FALSE;
        }
        self->due_ = 0;
    }
    bool again = self->on_elapsed();
    // A handler that destroyed the timer also removed this source.
    if (!scheduled->timer) return FALSE;
    if (!again) {
        self->stop();
        return FALSE;
    }
    // The rest of a postponed interval is done; the period goes on from here.
    if (scheduled->one_off && scheduled->id == self->source_id_) {
        self->start();
        return FALSE;
    }
    return TRUE;
}

void TimeoutTimer::source_gone(gpointer data) {
    auto* scheduled = static_cast<Scheduled*>(data);
    if (TimeoutTimer* timer = scheduled->timer) {
        auto& live = timer->live_sources_;
        live.erase(std::remove(live.begin(), live.end(), scheduled), live.end());
        if (timer->source_id_ == scheduled->id) timer->source_id_ = 0;
    }
    delete scheduled;
}

}  // namespace quorvel::src
