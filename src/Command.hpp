// What happens when a gesture is drawn: a prompt, a command line, how long the prompt stays,
// and whether the lock screen then quits or hides. A new command quits unless told otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Gesture.hpp"

namespace quorvel::src {

class Command {
public:
    Command() = default;

    const char* get_command_name() const;
    void set_command_name(const char* name);
    bool get_quit() const { return quit_; }
    void set_quit(bool quit) { quit_ = quit; }
    bool get_hide() const { return hide_; }
    void set_hide(bool hide) { hide_ = hide; }
    const char* get_exec() const;
    void set_exec(const char* exec);
    const char* get_prompt() const;
    void set_prompt(const char* prompt);
    int32_t get_keep() const { return keep_; }
    void set_keep(int32_t keep) { keep_ = keep; }
    Gesture* get_gesture() const { return gesture_.get(); }
    void set_gesture(std::shared_ptr<Gesture> gesture) { gesture_ = std::move(gesture); }

private:
    std::optional<std::string> command_name_;
    bool quit_ = true;
    bool hide_ = false;
    std::optional<std::string> exec_;
    std::optional<std::string> prompt_;
    int32_t keep_ = 0;
    std::shared_ptr<Gesture> gesture_;
};

using CommandList = std::vector<std::shared_ptr<Command>>;

}  // namespace quorvel::src
