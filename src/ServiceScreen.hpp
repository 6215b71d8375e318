#pragma once

// What the service controls of the lock screen. Whatever showing and hiding mean besides
// (the light, the dark countdown) is the screen's own business.
class ServiceScreen {
public:
    // Puts the lock screen on the screen, as a request to show it asks.
    virtual void show() = 0;
    // Takes it off the screen, as a request to hide it asks.
    virtual void hide() = 0;
    // Whether the X server has it mapped; wait_on_screen gives a window manager up to
    // timeout_ms to map it.
    virtual bool is_on_screen() const = 0;
    virtual bool wait_on_screen(int timeout_ms) const = 0;

protected:
    ~ServiceScreen() = default;
};
