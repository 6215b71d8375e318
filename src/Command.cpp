/*
 * Stores the texts as optional strings, so unset stays distinct from empty; getters lend pointers
 * that a later set of the same field can invalidate.
 */
#include "Command.hpp"

#include "Support.hpp"

namespace quorvel::src {

const char* Command::get_command_name() const { return c_string(command_name_); }
void Command::set_command_name(const char* name) { command_name_ = opt_string(name); }
const char* Command::get_exec() const { return c_string(exec_); }
void Command::set_exec(const char* exec) { exec_ = opt_string(exec); }
const char* Command::get_prompt() const { return c_string(prompt_); }
void Command::set_prompt(const char* prompt) { prompt_ = opt_string(prompt); }

}  // namespace quorvel::src
