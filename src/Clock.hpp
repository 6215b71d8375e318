// The clock label: the time of day as "HH:MM". Once started it changes within a second of each
// minute's turn, and at once when the wall clock is set (by the user or time synchronisation)
// or the device wakes from sleep, which the main loop's monotonic timers do not count, and when
// the local time zone (/etc/localtime, with TZ unset) is replaced.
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
    // The time now as the label shows it, in the time zone of now; also kept as the last time
    // read.
    std::string current_time();

    // Makes the minute timer, stopped.
    void setup();
    // Starts the minute timer, aimed at the next minute's turn, and the watches on the wall
    // clock and the time zone.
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
    // With TZ unset the C library reads the zone file once: the folder that holds
    // /etc/localtime (and the one its link points into) are watched for the file being
    // replaced or rewritten, and the mount table for a zone mounted over it. Nothing wakes
    // the process otherwise.
    void watch_zone();
    void watch_zone_target();
    static gboolean zone_folder_changed(gint fd, GIOCondition condition, gpointer self);
    static gboolean mounts_changed(gint fd, GIOCondition condition, gpointer self);
    // Reads the zone again, shows the time in it if that changed and aims the timer anew.
    void zone_changed();

    GtkWidget* label_ = nullptr;
    std::shared_ptr<TimeoutTimer> timer_;
    std::tm now_{};
    int watch_fd_ = -1;
    guint watch_source_ = 0;
    int zone_fd_ = -1;  // inotify
    guint zone_source_ = 0;
    int zone_folder_watch_ = -1, zone_target_watch_ = -1;
    std::string zone_target_name_;  // the name of the file the link points at, in its folder
    int mounts_fd_ = -1;
    guint mounts_source_ = 0;
};

}  // namespace quorvel::src
