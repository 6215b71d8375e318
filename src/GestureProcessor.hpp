// Decides what a finished gesture means: compares the touched cells with each command's
// gesture in list order and runs the first exact match (prompt, start, hold, clear, quit, hide).
#pragma once

#include <memory>

#include "Command.hpp"
#include "GestureImage.hpp"

namespace quorvel::src {

// What a matched command needs of the screen it runs on. The lock window is one; a test's fake
// can record the order of the calls.
class CommandScreen {
public:
    // Shows prompt (an empty one clears it) and puts it on the screen before returning.
    virtual void display_prompt(const char* prompt) = 0;
    // Holds the prompt for ms milliseconds; nothing is handled meanwhile.
    virtual void thread_sleep(int ms) = 0;
    // Takes the lock screen off the screen; the screen's own rules go with it (a hidden lock
    // screen does not dim).
    virtual void hide() = 0;

protected:
    ~CommandScreen() = default;
};

class GestureProcessor {
public:
    GestureProcessor() = default;

    CommandList* get_commands() const { return commands_.get(); }
    void set_commands(std::shared_ptr<CommandList> commands) { commands_ = std::move(commands); }
    // The window is not owned: it owns this processor. Null shows, holds and hides nothing.
    CommandScreen* get_mainwindow() const { return mainwindow_; }
    void set_mainwindow(CommandScreen* window) { mainwindow_ = window; }

    // True when a command matched (and has run), whether or not its command line started.
    bool check_gesture(const GestureImageList* active_images);
    // Prints and starts one command line, split by shell quoting rules, without a shell and
    // without waiting for it.
    void execute(const char* exec);

private:
    void run(const Command& command);

    std::shared_ptr<CommandList> commands_;
    CommandScreen* mainwindow_ = nullptr;
};

}  // namespace quorvel::src
