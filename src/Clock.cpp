#include "Clock.hpp"

#include <glib-unix.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace quorvel::src {

namespace {

// The refresh comes this much after the turn, so that a timer a hair early (the monotonic and
// the wall clock drift apart while time synchronisation slews) does not show the old minute.
constexpr int kAfterTurnMs = 5;
constexpr time_t kDaySeconds = 86400;

}  // namespace

std::string format_clock(const std::tm& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", time.tm_hour, time.tm_min);
    return text;
}

int ms_to_minute_turn(int second, int millisecond) {
    // A leap second (60) turns the minute at its end as well.
    return std::max(1, (60 - std::clamp(second, 0, 60)) * 1000 - millisecond);
}

Clock::~Clock() {
    if (watch_source_) g_source_remove(watch_source_);
    if (watch_fd_ >= 0) close(watch_fd_);
}

std::string Clock::current_time() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    now_ = local;
    return format_clock(now_);
}

void Clock::setup() {
    timer_ = std::make_shared<TimeoutTimer>();
    timer_->set_interval(60000);
    timer_->connect_elapsed([this](TimeoutTimer&) { return timeout_handler(); });
}

void Clock::start() {
    if (!timer_) return;
    aim();
    watch_wall_clock();
}

void Clock::aim() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    timer_->set_interval(ms_to_minute_turn(local.tm_sec, static_cast<int>(now.tv_usec / 1000)) +
                         kAfterTurnMs);
    timer_->reset();
}

bool Clock::timeout_handler() {
    if (label_) gtk_label_set_text(GTK_LABEL(label_), current_time().c_str());
    // Each refresh is aimed at the next turn anew: a period counted from the last one would
    // drift by the main loop's lateness, and one counted from the start would lag the minute.
    if (timer_ && timer_->is_running()) aim();
    return true;
}

void Clock::start_and_show() {
    // Whichever way the window is first shown, the clock must run from then on, and a clock
    // text made while the window was hidden is stale.
    if (timer_ && !timer_->is_running()) start();
    // Setting a label's text lays it out and repaints it even when the text is the same.
    const std::string now = current_time();
    GtkLabel* label = GTK_LABEL(label_);
    if (label && now != gtk_label_get_text(label)) gtk_label_set_text(label, now.c_str());
}

void Clock::watch_wall_clock() {
    if (watch_fd_ < 0) {
        watch_fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (watch_fd_ < 0) return;  // the minute timer alone still keeps the clock
        watch_source_ = g_unix_fd_add(watch_fd_, G_IO_IN, wall_clock_changed, this);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec day_ahead{};
    day_ahead.it_value.tv_sec = now.tv_sec + kDaySeconds;
    timerfd_settime(watch_fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &day_ahead, nullptr);
}

gboolean Clock::wall_clock_changed(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Clock*>(data);
    uint64_t expirations = 0;
    // ECANCELED: the wall clock was set, or the system resumed; otherwise the day ran out.
    // Either way the watch is armed again and the clock shows the time now.
    if (read(fd, &expirations, sizeof expirations) < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    self->watch_wall_clock();
    self->timeout_handler();
    return G_SOURCE_CONTINUE;
}

}  // namespace quorvel::src
