// The restartable interval timer on the default GLib main context. Times are only asserted as
// lower bounds (an expiry never comes early), which a loaded machine cannot break; counts of
// sources are asserted by sleeping past several expiries and dispatching once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "TimeoutTimer.hpp"

using quorvel::src::TimeoutTimer;

namespace {

constexpr gint64 kSlackUs = 1000;  // GLib schedules in whole milliseconds

gint64 now_us() { return g_get_monotonic_time(); }

// Dispatches whatever is due, polling, until pred() holds or timeout_ms pass.
bool run_until(const std::function<bool()>& pred, int timeout_ms = 5000) {
    const gint64 deadline = now_us() + gint64{timeout_ms} * 1000;
    while (!pred() && now_us() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(1000);
    }
    return pred();
}
void run_for(int ms) {
    run_until([] { return false; }, ms);
}

// Sleeps past every due expiry, then runs exactly one main-loop iteration, which dispatches
// each due source once: the number of emissions is the number of live sources.
void dispatch_once_after(int ms) {
    g_usleep(gulong(ms) * 1000);
    g_main_context_iteration(nullptr, FALSE);
}

// After all due sources had their turn, is anything still scheduled on the main loop?
bool anything_scheduled() {
    g_usleep(60000);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(60000);
    return g_main_context_pending(nullptr);
}

// Without dispatching anything, is a source of ours still attached once all would be due?
bool left_attached() {
    g_usleep(60000);
    return g_main_context_pending(nullptr);
}

// Notes the time of every emission; returns `again`, or runs `action` first when it is set.
struct Recorder {
    std::vector<gint64> at;
    bool again = true;
    std::function<void(TimeoutTimer&)> action;

    void attach(TimeoutTimer& timer) {
        timer.connect_elapsed([this](TimeoutTimer& t) {
            at.push_back(now_us());
            if (action) action(t);
            return again;
        });
    }
    size_t count() const { return at.size(); }
};

// The k-th emission after `from` (k from 0) cannot come before from + (k+1) intervals.
void expect_not_early(const Recorder& r, size_t first, gint64 from, int interval_ms) {
    for (size_t k = first; k < r.count(); ++k)
        EXPECT_GE(r.at[k] - from, gint64(k - first + 1) * interval_ms * 1000 - kSlackUs)
            << "emission " << k;
}

}  // namespace

TEST(TimeoutTimer, NewTimerWaitsForStart) {
    TimeoutTimer timer;
    EXPECT_EQ(timer.get_interval(), 1000);
    EXPECT_FALSE(timer.is_running());
    Recorder r;
    r.attach(timer);
    timer.set_interval(20);
    run_for(150);
    EXPECT_EQ(r.count(), 0u);
    EXPECT_FALSE(anything_scheduled());
}

// From idle, and from stopped without ever running, start and reset both run the timer
// periodically; stop ends it for good.
TEST(TimeoutTimer, StartAndResetRunAnIdleTimerUntilStop) {
    struct Way {
        const char* name;
        std::function<void(TimeoutTimer&)> begin;
    };
    const Way ways[] = {
        {"start", [](TimeoutTimer& t) { t.start(); }},
        {"reset", [](TimeoutTimer& t) { t.reset(); }},
        {"stop, start",
         [](TimeoutTimer& t) {
             t.stop();
             t.start();
         }},
        {"stop, reset",
         [](TimeoutTimer& t) {
             t.stop();
             t.reset();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TimeoutTimer timer;
        timer.set_interval(20);
        Recorder r;
        r.attach(timer);
        gint64 begun = now_us();
        way.begin(timer);
        EXPECT_TRUE(timer.is_running());
        ASSERT_TRUE(run_until([&] { return r.count() >= 4; }));
        expect_not_early(r, 0, begun, 20);
        dispatch_once_after(70);
        size_t before = r.count();
        dispatch_once_after(70);
        EXPECT_EQ(r.count(), before + 1) << "one source, one emission per due dispatch";

        timer.stop();
        EXPECT_FALSE(timer.is_running());
        size_t stopped_at = r.count();
        run_for(100);
        EXPECT_EQ(r.count(), stopped_at);
        EXPECT_FALSE(anything_scheduled());
    }
}

// A false result makes a one-shot: it stops itself and can be started again.
TEST(TimeoutTimer, FalseResultFiresOnceAndCanBeRestarted) {
    TimeoutTimer timer;
    timer.set_interval(20);
    Recorder r;
    r.again = false;
    r.attach(timer);
    for (auto restart : {&TimeoutTimer::start, &TimeoutTimer::reset, &TimeoutTimer::start}) {
        size_t before = r.count();
        gint64 begun = now_us();
        (timer.*restart)();
        ASSERT_TRUE(run_until([&] { return r.count() == before + 1; }));
        expect_not_early(r, before, begun, 20);
        run_for(100);
        EXPECT_EQ(r.count(), before + 1);
        EXPECT_FALSE(timer.is_running());
        EXPECT_FALSE(anything_scheduled());
    }
}

TEST(TimeoutTimer, StopInsideTheHandlerWinsOverATrueResult) {
    TimeoutTimer timer;
    timer.set_interval(20);
    Recorder r;
    r.action = [](TimeoutTimer& t) { t.stop(); };
    r.attach(timer);
    timer.start();
    ASSERT_TRUE(run_until([&] { return r.count() == 1; }));
    run_for(150);
    EXPECT_EQ(r.count(), 1u);
    EXPECT_FALSE(timer.is_running());
    EXPECT_FALSE(anything_scheduled());
}

// With several handlers the last one's result decides.
TEST(TimeoutTimer, LastHandlersResultDecides) {
    for (bool last : {false, true}) {
        TimeoutTimer timer;
        timer.set_interval(20);
        int first_calls = 0;
        timer.connect_elapsed([&](TimeoutTimer&) {
            ++first_calls;
            return !last;
        });
        Recorder r;
        r.again = last;
        r.attach(timer);
        timer.start();
        ASSERT_TRUE(run_until([&] { return r.count() >= 1; }));
        run_for(120);
        EXPECT_EQ(first_calls, int(r.count()));
        if (last)
            EXPECT_GE(r.count(), 2u);
        else
            EXPECT_EQ(r.count(), 1u);
        timer.stop();
    }
}

// The running source keeps its period; the next reset takes the new one.
TEST(TimeoutTimer, SetIntervalOnARunningTimerWaitsForTheNextReset) {
    TimeoutTimer timer;
    timer.set_interval(20);
    Recorder r;
    r.attach(timer);
    timer.start();
    timer.set_interval(60000);
    EXPECT_EQ(timer.get_interval(), 60000);
    ASSERT_TRUE(run_until([&] { return r.count() >= 3; })) << "the old 20 ms period was dropped";

    timer.reset();
    size_t at_reset = r.count();
    run_for(200);
    EXPECT_EQ(r.count(), at_reset) << "the reset did not take the new 60 s period";

    timer.set_interval(30);
    gint64 reset_at = now_us();
    timer.reset();
    ASSERT_TRUE(run_until([&] { return r.count() >= at_reset + 2; }));
    expect_not_early(r, at_reset, reset_at, 30);
    timer.stop();
}

// A reset counts a full interval from the reset, not from the start.
TEST(TimeoutTimer, ResetRestartsTheCountdown) {
    TimeoutTimer timer;
    timer.set_interval(300);
    Recorder r;
    r.attach(timer);
    timer.start();
    run_for(200);
    gint64 reset_at = now_us();
    timer.reset();
    ASSERT_TRUE(run_until([&] { return !r.at.empty() && r.at.back() > reset_at; }));
    size_t first_after = 0;
    while (r.at[first_after] <= reset_at) ++first_after;
    expect_not_early(r, first_after, reset_at, 300);
    timer.stop();
}

// A postponed timer, repeating or one-shot, emits a full interval after the last postpone
// and not before, however often it was postponed on the way; a repeating one then keeps its
// period with one source. On an idle or stopped timer postpone is a reset; stop cancels it.
TEST(TimeoutTimer, PostponeMovesTheExpiryToAFullIntervalFromTheLastCall) {
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "repeating" : "one-shot");
        TimeoutTimer timer;
        timer.set_interval(60);
        Recorder r;
        r.again = again;
        r.attach(timer);
        timer.postpone();  // idle: starts it
        EXPECT_TRUE(timer.is_running());
        gint64 last = now_us();
        for (int i = 0; i < 12; ++i) {  // 240 ms of postpones, each before the 60 ms are out
            run_for(20);
            last = now_us();
            timer.postpone();
        }
        EXPECT_EQ(r.count(), 0u);
        ASSERT_TRUE(run_until([&] { return r.count() >= 1; }));
        expect_not_early(r, 0, last, 60);
        EXPECT_LT(r.at[0] - last, 60000 + 40000) << "the moved expiry came late";
        if (again) {
            ASSERT_TRUE(run_until([&] { return r.count() >= 3; }));
            expect_not_early(r, 1, r.at[0], 60);
            dispatch_once_after(150);
            size_t before = r.count();
            dispatch_once_after(150);
            EXPECT_EQ(r.count(), before + 1) << "one source after the postponed expiry";
            timer.stop();
        } else {
            run_for(150);
            EXPECT_EQ(r.count(), 1u);
            EXPECT_FALSE(timer.is_running());
        }
        EXPECT_FALSE(anything_scheduled());

        // Stopped, then postponed: a fresh countdown; postponed, then stopped: nothing more.
        size_t before = r.count();
        gint64 begun = now_us();
        timer.postpone();
        ASSERT_TRUE(run_until([&] { return r.count() == before + 1; }));
        expect_not_early(r, before, begun, 60);
        run_for(20);
        timer.postpone();
        timer.stop();
        size_t stopped_at = r.count();
        run_for(150);
        EXPECT_EQ(r.count(), stopped_at);
        EXPECT_FALSE(anything_scheduled());
    }
}

// A postpone after the interval was shortened counts the new interval, as a reset does: the
// expiry already scheduled would come too late.
TEST(TimeoutTimer, PostponeAfterAShorterIntervalComesInTheShorterTime) {
    TimeoutTimer timer;
    timer.set_interval(60000);
    Recorder r;
    r.again = false;
    r.attach(timer);
    timer.start();
    timer.set_interval(30);
    const gint64 postponed = now_us();
    timer.postpone();
    ASSERT_TRUE(run_until([&] { return r.count() == 1; }, 2000)) << "waited for the old 60 s";
    expect_not_early(r, 0, postponed, 30);
    EXPECT_FALSE(anything_scheduled());
}

// A second start forgets the first source but does not cancel it: both emit until stop,
// and then the forgotten one ends at its next expiry without emitting.
TEST(TimeoutTimer, SecondStartRunsTwoSourcesUntilStop) {
    TimeoutTimer timer;
    timer.set_interval(20);
    Recorder r;
    r.attach(timer);
    timer.start();
    timer.start();
    EXPECT_TRUE(timer.is_running());
    dispatch_once_after(70);
    EXPECT_EQ(r.count(), 2u);
    dispatch_once_after(70);
    EXPECT_EQ(r.count(), 4u);

    timer.stop();
    dispatch_once_after(70);
    EXPECT_EQ(r.count(), 4u);
    EXPECT_FALSE(timer.is_running());
    EXPECT_FALSE(anything_scheduled()) << "the forgotten source was left on the main loop";

    // A stopped timer started again runs one source.
    timer.start();
    dispatch_once_after(70);
    EXPECT_EQ(r.count(), 5u);
    timer.stop();

    // A false result stops the timer as a whole: the known source goes with it, and the
    // forgotten one ends at its next expiry.
    r.again = false;
    timer.start();
    timer.start();
    dispatch_once_after(70);
    dispatch_once_after(70);
    EXPECT_EQ(r.count(), 6u);
    EXPECT_FALSE(anything_scheduled());
}

// Destroying a timer removes what it scheduled, forgotten sources included.
TEST(TimeoutTimer, DestroyingARunningTimerRemovesItsSources) {
    Recorder r;
    for (int starts : {1, 2}) {
        auto timer = std::make_unique<TimeoutTimer>();
        timer->set_interval(20);
        r.attach(*timer);
        for (int i = 0; i < starts; ++i) timer->start();
        timer.reset();
        EXPECT_FALSE(left_attached()) << starts << " start(s)";
    }
    EXPECT_EQ(r.count(), 0u);

    // So does destroying one that stopped itself or was stopped.
    for (bool self_stopping : {true, false}) {
        auto timer = std::make_unique<TimeoutTimer>();
        timer->set_interval(20);
        Recorder once;
        once.again = !self_stopping;
        once.attach(*timer);
        timer->start();
        ASSERT_TRUE(run_until([&] { return once.count() >= 1; }));
        if (!self_stopping) timer->stop();
        timer.reset();
        EXPECT_FALSE(left_attached());
    }
}

// A handler may drop the last reference to its own timer (replacing it with a fresh one, for
// instance): the timer's sources go, and nothing touches the freed timer afterwards.
TEST(TimeoutTimer, HandlerMayDestroyItsOwnTimer) {
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "true result" : "false result");
        std::unique_ptr<TimeoutTimer> timer = std::make_unique<TimeoutTimer>();
        int calls = 0, later_handlers = 0;
        timer->set_interval(20);
        timer->connect_elapsed([&, again](TimeoutTimer&) {
            ++calls;
            timer.reset();
            return again;
        });
        timer->connect_elapsed([&](TimeoutTimer&) { return ++later_handlers > 0; });
        timer->start();
        timer->start();
        ASSERT_TRUE(run_until([&] { return calls >= 1; }));
        run_for(100);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(later_handlers, 0) << "handlers of a destroyed timer ran";
        EXPECT_FALSE(left_attached());
    }
}

// A handler that connects further handlers while the signal runs keeps working with its own
// captured state, and the new handler takes part from that emission on.
TEST(TimeoutTimer, HandlerMayConnectHandlers) {
    TimeoutTimer timer;
    timer.set_interval(20);
    int calls = 0, added_calls = 0;
    // Small captures are stored inside the handler list itself, which the connections move.
    timer.connect_elapsed([calls = &calls, added = &added_calls](TimeoutTimer& t) {
        for (int i = 0; i < 64; ++i)
            t.connect_elapsed([added](TimeoutTimer&) {
                ++*added;
                return false;
            });
        return ++*calls > 0;
    });
    timer.start();
    ASSERT_TRUE(run_until([&] { return calls >= 1; }));
    run_for(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added_calls, 64);
    EXPECT_FALSE(timer.is_running());
}
