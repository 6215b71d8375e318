// The one interface between the program a start executes (src/main.cpp) and the lock screen's
// module, which it loads with dlopen: a C function, so that each side keeps its own C++ runtime
// and no C++ object or exception crosses. The module is installed in a directory of its own;
// the build tree keeps it beside the program.
#pragma once

#include <dbus/dbus.h>

extern "C" {

// The module's file and its entry point.
#define QUORVEL_MODULE_FILE "quorvel-lockscreen.so"
#define QUORVEL_MODULE_ENTRY "quorvel_lock_screen_main"

// With owner, the connection on which this process owns the service's name (the caller keeps
// its reference): runs the lock screen until it quits. Without (null), the command line holds
// what only the toolkit can parse: the entry does the whole start itself, help, version and
// the bus included. Returns the process's exit status.
typedef int (*QuorvelLockScreenMain)(int argc, char** argv, DBusConnection* owner);
int quorvel_lock_screen_main(int argc, char** argv, DBusConnection* owner);
}
