#include "TimeoutTimer.hpp"

#include <algorithm>
#include <utility>

namespace quorvel::src {

// What a scheduled source carries: the timer (null once the timer is gone) and the source's
// own id, so that the timer can forget the source when the main loop drops it.
struct TimeoutTimer::Scheduled {
    TimeoutTimer* timer;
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

void TimeoutTimer::start() {
    stopped_ = false;
    auto* scheduled = new Scheduled{this};
    scheduled->id =
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max(interval_, 0)),
                           timeout_handler, scheduled, source_gone);
    live_sources_.push_back(scheduled);
    source_id_ = scheduled->id;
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
    TimeoutTimer* self = static_cast<Scheduled*>(data)->timer;
    if (!self || self->stopped_) return FALSE;
    bool again = self->on_elapsed();
    // A handler that destroyed the timer also removed this source.
    if (!static_cast<Scheduled*>(data)->timer) return FALSE;
    if (!again) self->stop();
    return again ? TRUE : FALSE;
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
