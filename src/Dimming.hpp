// Dimming: the LCD backlight goes off after a time without input and on again at the next one.
// Owns the dark timer, whether the light is off, and the writes to the backlight file.
#pragma once

#include <memory>

#include "Config.hpp"
#include "TimeoutTimer.hpp"

namespace quorvel::src {

class Dimming {
public:
    // Dims after the settings' dark time-out when their dark flag is set; never otherwise.
    explicit Dimming(const Config& config);
    Dimming(const Dimming&) = delete;
    Dimming& operator=(const Dimming&) = delete;

    // An input from the user, for as long as it is handled: opening it switches the light on
    // if dimming switched it off, closing it restarts the dark countdown. Whatever the handler
    // does and prints in between comes after the light and before the countdown.
    class Input {
    public:
        explicit Input(Dimming& dimming) : dimming_(dimming) { dimming_.turn_light(); }
        ~Input() { dimming_.reset(); }
        Input(const Input&) = delete;
        Input& operator=(const Input&) = delete;

    private:
        Dimming& dimming_;
    };

    // Makes a new, stopped dark timer (when dimming is on), dropping the old one.
    void setup();
    // Start, restart from a full interval, or cancel the countdown; each says so on stderr
    // ("start dark timeout.", "reset dark timeout.", "stop dark timeout."). Without a dark
    // timer they do nothing and say nothing.
    void start();
    void reset();
    void stop();
    // The countdown ran out.
    bool timeout_handler();

    bool is_dark() const { return dark_; }
    // The light off (once), and on again with a fresh countdown from now.
    void turn_dark();
    void turn_light();
    // The light back on if dimming switched it off, with no new countdown: the lock screen is
    // ending or leaves the screen, and nothing would see the touch that lights it.
    void restore_light();
    // Writes the backlight file; true when it said the light was on.
    static bool set_screen_light_power(bool light_power);

    TimeoutTimer* timer() const { return timer_.get(); }

private:
    bool enabled_;
    int timeout_ms_;
    bool dark_ = false;
    std::shared_ptr<TimeoutTimer> timer_;
};

}  // namespace quorvel::src
