// What every start does before the toolkit is loaded, and all that a start which only forwards a
// request to the running lock screen does: standard descriptors, help and version, the bus and
// the service's name, the forwarded call. Nothing here needs the toolkit, so the program that a
// start executes links libdbus alone (src/main.cpp); the lock screen's module uses the same code.
#pragma once

#include <dbus/dbus.h>

namespace quorvel::src {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no later open
// (such as the X connection) lands there and receives diagnostics.
void ensure_standard_descriptors();

// Answers "--help" or "--version" as the first argument (the toolkit's options already taken
// off): prints the text and returns the exit status. Returns -1 when neither was asked for.
int answer_help_or_version(int argc, char** argv);

// Connects to the session bus and asks for the service's name, never queued. Returns the
// connection (one reference, the caller's) and sets *owner when this process got the name;
// returns null after printing the error when the bus or the name request failed.
DBusConnection* claim_service_name(bool* owner);

// Another lock screen owns the name: asks it to show, hide (-h) or quit (-q) and prints the
// answer, or the error of the call. Returns the exit status: 0 when the request was answered.
int ask_running_lock_screen(DBusConnection* connection, const char* request);

}  // namespace quorvel::src
