// A restartable interval timer on the GLib main loop. Each expiry emits `elapsed`; the result
// of the last handler decides whether the timer fires again (true) or stops (false).
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel::src {

class TimeoutTimer {
public:
    using ElapsedHandler = std::function<bool(TimeoutTimer&)>;

    TimeoutTimer() = default;
    // Removes every source this timer still has on the main loop.
    virtual ~TimeoutTimer();
    TimeoutTimer(const TimeoutTimer&) = delete;
    TimeoutTimer& operator=(const TimeoutTimer&) = delete;

    int32_t get_interval() const { return interval_; }
    // Takes effect at the next start or reset; a scheduled expiry keeps its period.
    void set_interval(int32_t interval) { interval_ = interval; }

    // Schedules a repeating expiry every interval ms. Does not cancel one already scheduled.
    void start();
    // Cancels the scheduled expiry (if any) and starts counting a full interval from now.
    void reset();
    // Cancels the scheduled expiry; any forgotten one ends at its next expiry without emitting.
    void stop();
    // What reset() does, for a timer restarted at every input: a running timer only notes that
    // its next expiry is a full interval from now, and when the scheduled one comes first it is
    // moved there instead of emitting. The main loop is touched once per expiry, not per call.
    // Starts an idle or stopped timer like reset(), and is a reset() when the interval was
    // shortened since the scheduled expiry was set up.
    void postpone();

    // Connects a handler to `elapsed`; handlers run in connection order.
    void connect_elapsed(ElapsedHandler handler) { handlers_.push_back(std::move(handler)); }
    // Emits `elapsed`; the last handler's result, false when nothing is connected.
    virtual bool on_elapsed();

    bool is_running() const { return source_id_ != 0 && !stopped_; }

private:
    static gboolean timeout_handler(gpointer data);
    static void source_gone(gpointer data);

    // Schedules one expiry after ms (the rest of a postponed interval); a true result of its
    // emission goes on with the interval.
    void start_after(int32_t ms, bool one_off);

    int32_t interval_ = 1000;
    guint source_id_ = 0;
    int32_t source_ms_ = 0;  // the wait the current source was scheduled with
    gint64 due_ = 0;         // monotonic time a postponed expiry is due; 0 when none is
    bool stopped_ = false;
    std::vector<ElapsedHandler> handlers_;
    // Set by the destructor while an emission runs, so that the emission stops touching a timer
    // that one of its handlers destroyed.
    bool* destroyed_ = nullptr;
    // Every source still scheduled for this timer, including ones a second start forgot.
    struct Scheduled;
    std::vector<Scheduled*> live_sources_;
};

}  // namespace quorvel::src
