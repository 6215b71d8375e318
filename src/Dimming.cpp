#include "Dimming.hpp"

#include "Backlight.hpp"
#include "Log.hpp"
#include "Paths.hpp"

namespace quorvel::src {

Dimming::Dimming(const Config& config)
    : enabled_(config.get_dark()), timeout_ms_(config.get_dark_timeout()) {}

void Dimming::setup() {
    if (!enabled_) return;
    timer_ = std::make_shared<TimeoutTimer>();
    timer_->set_interval(timeout_ms_);
    timer_->connect_elapsed([this](TimeoutTimer&) { return timeout_handler(); });
}

void Dimming::start() {
    if (!timer_) return;
    log::dark_timeout("start");
    timer_->start();
}

void Dimming::reset() {
    if (!timer_) return;
    log::dark_timeout("reset");
    // Once per input: the pending expiry is moved, not a new one scheduled.
    timer_->postpone();
}

void Dimming::stop() {
    if (!timer_) return;
    log::dark_timeout("stop");
    timer_->stop();
}

bool Dimming::timeout_handler() {
    turn_dark();
    return false;
}

void Dimming::turn_dark() {
    if (dark_) return;
    set_screen_light_power(false);
    dark_ = true;
}

void Dimming::turn_light() {
    if (!dark_) return;
    set_screen_light_power(true);
    dark_ = false;
    setup();
    // The idle countdown runs from here, also on a path that does not restart it afterwards
    // (a button release that ends a dark period).
    if (timer_) timer_->reset();
}

void Dimming::restore_light() {
    if (!dark_) return;
    set_screen_light_power(true);
    dark_ = false;
}

bool Dimming::set_screen_light_power(bool light_power) {
    return write_backlight(backlight_file(), light_power);
}

}  // namespace quorvel::src
