// The lock window as the bus service controls it. A request to show the lock screen counts as
// input: the light on, a new countdown. One to hide it stops the countdown first: a hidden lock
// screen does not dim.
#pragma once

#include <memory>
#include <utility>

#include "MainWindow.hpp"
#include "Server.hpp"

namespace quorvel::src {

class ServedWindow final : public ServiceScreen {
public:
    explicit ServedWindow(std::shared_ptr<MainWindow> window) : window_(std::move(window)) {}

    void show() override {
        Dimming::Input input(window_->dimming());
        window_->show();
    }
    void hide() override {
        window_->stop_dark_timeout();
        window_->hide();
    }
    bool is_on_screen() const override { return window_->is_on_screen(); }
    bool wait_on_screen(int timeout_ms) const override {
        return window_->wait_on_screen(timeout_ms);
    }

private:
    std::shared_ptr<MainWindow> window_;
};

}  // namespace quorvel::src
