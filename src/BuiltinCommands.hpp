// The lock screen's built-in commands, as data: which gesture does what. They cannot be changed
// at run time.
#pragma once

#include <string>

#include "Command.hpp"

namespace quorvel::src {

// Appends the built-in commands to list in their matching order; program is the outside
// program's path, the first word of the commands that start it.
void add_builtin_commands(CommandList& list, const std::string& program);
// The path as the first word of a command line: quoted only when it needs it, so the usual path
// stays exactly as it is.
std::string program_word(const std::string& path);

}  // namespace quorvel::src
