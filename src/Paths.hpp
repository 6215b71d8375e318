// The device paths the lock screen uses. Each is the compiled-in default unless the
// environment names another at start (QUORVEL_DATADIR, QUORVEL_BACKLIGHT_FILE, QUORVEL_LUDRIN),
// which development, demos and tests use on machines without the device's files.
#pragma once

#include <string>

namespace quorvel::src {

// The data directory, always ending in '/'.
const std::string& data_dir();
// A file of the data directory, such as "bk.png".
std::string data_file(const char* name);
const std::string& backlight_file();
const std::string& ludrin_program();

}  // namespace quorvel::src
