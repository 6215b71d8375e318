// The lock screen's remote-control service as its clients name it, and dbus-send, the client a
// shell script on the device uses.
#pragma once

#include <string>
#include <vector>

#include "rig.hpp"

namespace rig::bus {

inline constexpr const char* kService = "org.fendmoor.QuorvelService";
inline constexpr const char* kPath = "/org/fendmoor/quorvel";
inline constexpr const char* kInterface = "org.fendmoor.QuorvelServer";
inline constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
inline constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
inline constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// dbus-send to the service's object on the session bus, with its reply printed: method is
// "interface.member", args are dbus-send's typed words ("boolean:true").
inline Result send(const std::string& method, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{"dbus-send",     "--session",
                                  "--print-reply", std::string("--dest=") + kService,
                                  kPath,           method};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, 10000);
}

// The Mainwindow property through Properties.Get.
inline Result get_mainwindow() {
    return send(std::string(kProperties) + ".Get",
                {std::string("string:") + kInterface, "string:Mainwindow"});
}

}  // namespace rig::bus
