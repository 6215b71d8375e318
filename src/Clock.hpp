// The clock label: the time of day as "HH:MM". Once started it changes within a second of each
// minute's turn, and at once when the wall clock is set (by the user or time synchronisation)
// or the device wakes from sleep, which the main loop's monotonic timers do not count.
#pragma once

#include <gtk/gtk.h>

#include <ctime>
#include <memory>
#include <string>

#include "TimeoutTimer.hpp"

namespace quorvel::src {

// "%02d:%02d" of the hour and minute of a broken-down time.
std::string format_clock(const std::tm& time);
// Milliseconds from second:millisecond of a minute to the minute's turn (at least 1).
int ms_to_minute_turn(int second, int millisecond);

class Clock {
public:
    Clock() = default;
    // Stops the timer and the watch on the wall clock.
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // The label the clock keeps (lent: the window owns it).
    void set_label(GtkWidget* label) { label_ = label; }
    // The time now as the label shows it; also kept as the last time read.
    std::string current_time();

    // Makes the minute timer, stopped.
    void setup();
    // Starts the minute timer, aimed at the next minute's turn, and the watch on the wall clock.
    void start();
    // Shows the time now and aims the timer at the next turn again. True: the clock runs on.
    bool timeout_handler();
    // Starts the clock if it does not run yet and shows the current time at once.
    void start_and_show();

    TimeoutTimer* timer() const { return timer_.get(); }

private:
    // Aims the running timer at the next minute's turn of the wall clock.
    void aim();
    // A realtime timer that the kernel cancels when the wall clock is set or the system
    // resumes; armed a day ahead, so it wakes nobody in between.
    void watch_wall_clock();
    static gboolean wall_clock_changed(gint fd, GIOCondition condition, gpointer self);

    GtkWidget* label_ = nullptr;
    std::shared_ptr<TimeoutTimer> timer_;
    std::tm now_{};
    int watch_fd_ = -1;
    guint watch_source_ = 0;
};

}  // namespace quorvel::src
