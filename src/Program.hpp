// Entry of the lock screen. The first process on a session bus to get the service's name
// becomes the lock screen; every later start asks it to show, hide (-h) or quit (-q), prints
// the answer and ends. The exit status is 0 for the lock screen and for a request that was
// answered, 1 when the bus, the name request or the call failed.
#pragma once

#include <dbus/dbus.h>

namespace quorvel::src {

class Program {
public:
    Program() = delete;

    // The whole start once the toolkit has taken its options off the command line.
    static int main(int argc, char** argv);
    // The start of the process that owns the service's name on owner: the lock screen, until it
    // quits. Returns the exit status.
    static int run(DBusConnection* owner, int argc, char** argv);

    // Files relative to the user's home directory.
    static bool file_exits(const char* filename);
    static int create_file(const char* filename);
    static bool delete_file(const char* filename);
};

}  // namespace quorvel::src
