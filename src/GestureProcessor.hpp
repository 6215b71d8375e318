// Decides what a finished gesture means: compares the touched cells with each command's
// gesture in list order and runs the first exact match (prompt, start, hold, clear, quit, hide).
#pragma once

#include <memory>

#include "Command.hpp"
#include "GestureImage.hpp"

namespace quorvel::src {

class MainWindow;

class GestureProcessor {
public:
    GestureProcessor() = default;

    CommandList* get_commands() const { return commands_.get(); }
    void set_commands(std::shared_ptr<CommandList> commands) { commands_ = std::move(commands); }
    // The window is not owned: it owns this processor. Null shows, holds and hides nothing.
    MainWindow* get_mainwindow() const { return mainwindow_; }
    void set_mainwindow(MainWindow* window) { mainwindow_ = window; }

    // True when a command matched (and has run), whether or not its command line started.
    bool check_gesture(const GestureImageList* active_images);
    // Prints and starts one command line, split by shell quoting rules, without a shell and
    // without waiting for it.
    void execute(const char* exec);

private:
    void run(const Command& command);

    std::shared_ptr<CommandList> commands_;
    MainWindow* mainwindow_ = nullptr;
};

}  // namespace quorvel::src
