// The LCD backlight's sysfs attribute: a file that holds 1 while the light is on and 0 while it
// is off. Reading and rewriting it is all the lock screen does with the driver.
#pragma once

#include <string>

namespace quorvel::src {

// Reads the first line of path (bounded), echoes it on stdout as "read line: %s", then writes
// "1\n" or "0\n" in place. True when the file said the light was on. Every failure is printed
// where it happens and goes no further; a missing file is reported and left alone.
bool write_backlight(const std::string& path, bool light_power);

}  // namespace quorvel::src
