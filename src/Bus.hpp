// The remote-control service's names on the session bus, shared by the service and by the
// second start that calls it, and owning holders for libdbus handles, so that every message
// and connection reference taken is dropped exactly once, on every path.
#pragma once

#include <dbus/dbus.h>

#include "Support.hpp"

namespace quorvel::src::bus {

inline constexpr const char* kServiceName = "org.fendmoor.QuorvelService";
inline constexpr const char* kObjectPath = "/org/fendmoor/quorvel";
inline constexpr const char* kInterface = "org.fendmoor.QuorvelServer";

// One reference to a message (a new reply, say), dropped with the holder.
using Message = Owned<DBusMessage, dbus_message_unref>;
// One reference to a connection; take it with dbus_connection_ref when borrowing one.
using Connection = Owned<DBusConnection, dbus_connection_unref>;

}  // namespace quorvel::src::bus
