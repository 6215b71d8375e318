#include "TimeoutTimer.hpp"

#include <algorithm>

namespace quorvel::src {

// What a scheduled source carries: the timer (null once the timer is gone) and the source's
// own id, so that the timer can forget the source when the main loop drops it.
struct TimeoutTimer::Scheduled {
    TimeoutTimer* timer;
    guint id = 0;
};

TimeoutTimer::~TimeoutTimer() {
    auto sources = std::move(live_sources_);
    for (Scheduled* s : sources) {
        s->timer = nullptr;
        g_source_remove(s->id);
    }
}

void TimeoutTimer::start() {
    stopped_ = false;
    auto* scheduled = new Scheduled{this};
    scheduled->id = g_timeout_add_full(G_PRIORITY_DEFAULT,
                                       static_cast<guint>(std::max(interval_, 0)),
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
    // Index loop: a handler may connect another handler while the signal runs.
    for (size_t i = 0; i < handlers_.size(); ++i) result = handlers_[i](*this);
    return result;
}

gboolean TimeoutTimer::timeout_handler(gpointer data) {
    TimeoutTimer* self = static_cast<Scheduled*>(data)->timer;
    if (!self || self->stopped_) return FALSE;
    bool again = self->on_elapsed();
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
