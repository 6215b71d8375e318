#include "Clock.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvel::src {

namespace {

// The refresh comes this much after the turn, so that a timer a hair early (the monotonic and
// the wall clock drift apart while time synchronisation slews) does not show the old minute.
constexpr int kAfterTurnMs = 5;
constexpr time_t kDaySeconds = 86400;
// Where the C library finds the local zone when TZ is unset.
constexpr char kZoneFolder[] = "/etc";
constexpr char kZoneName[] = "localtime";
constexpr char kZoneFile[] = "/etc/localtime";
// A file replaced (renamed over, linked anew), created, removed or written and closed.
constexpr uint32_t kZoneEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR;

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
    if (zone_source_) g_source_remove(zone_source_);
    if (zone_fd_ >= 0) close(zone_fd_);
    if (mounts_source_) g_source_remove(mounts_source_);
    if (mounts_fd_ >= 0) close(mounts_fd_);
}

std::string Clock::current_time() {
    // Costs a stat of the zone file: the library reads it again only when it changed (what
    // no watch sees, such as a zone package replacing the file the link points at, is then
    // shown at the next minute's turn).
    tzset();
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
    watch_zone();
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

void Clock::watch_zone() {
    // A TZ of the environment names the zone itself, whatever /etc/localtime holds.
    if (zone_fd_ >= 0 || mounts_fd_ >= 0 || std::getenv("TZ")) return;
    zone_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (zone_fd_ >= 0) {
        zone_folder_watch_ = inotify_add_watch(zone_fd_, kZoneFolder, kZoneEvents);
        watch_zone_target();
        zone_source_ = g_unix_fd_add(zone_fd_, G_IO_IN, zone_folder_changed, this);
    }
    // The kernel marks the mount table changed (an exceptional condition) on every mount
    // or unmount in this process's namespace.
    mounts_fd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mounts_fd_ >= 0)
        mounts_source_ = g_unix_fd_add(mounts_fd_, static_cast<GIOCondition>(G_IO_PRI | G_IO_ERR),
                                       mounts_changed, this);
}

void Clock::watch_zone_target() {
    // Devices with a read-only root link /etc/localtime to a file on a writable part, where
    // the settings replace it.
    char target[PATH_MAX];
    std::string folder, name;
    if (realpath(kZoneFile, target)) {
        const char* slash = std::strrchr(target, '/');
        if (slash && slash != target) {
            folder.assign(target, static_cast<size_t>(slash - target));
            name = slash + 1;
        }
    }
    if (folder == kZoneFolder) folder.clear();  // the folder's watch sees it already
    if (zone_target_watch_ >= 0 && zone_target_watch_ != zone_folder_watch_)
        inotify_rm_watch(zone_fd_, zone_target_watch_);
    zone_target_watch_ = -1;
    zone_target_name_ = name;
    if (!folder.empty())
        zone_target_watch_ = inotify_add_watch(zone_fd_, folder.c_str(), kZoneEvents);
}

gboolean Clock::zone_folder_changed(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Clock*>(data);
    alignas(inotify_event) char buffer[4096];
    bool zone = false;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) zone = true;
            if (!event->len) continue;
            if (event->wd == self->zone_folder_watch_ && std::strcmp(event->name, kZoneName) == 0)
                zone = true;
            if (event->wd == self->zone_target_watch_ && self->zone_target_name_ == event->name)
                zone = true;
        }
    }
    if (zone) {
        self->watch_zone_target();
        self->zone_changed();
    }
    return G_SOURCE_CONTINUE;
}

gboolean Clock::mounts_changed(gint, GIOCondition, gpointer data) {
    static_cast<Clock*>(data)->zone_changed();
    return G_SOURCE_CONTINUE;
}

void Clock::zone_changed() {
    // current_time reads the zone again when the file changed.
    const std::string now = current_time();
    GtkLabel* label = GTK_LABEL(label_);
    if (label && now != gtk_label_get_text(label)) gtk_label_set_text(label, now.c_str());
    if (timer_ && timer_->is_running()) aim();
}

}  // namespace quorvel::src
