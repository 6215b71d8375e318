// Small helpers shared by the lock screen's units: argument checks in GLib's critical-warning
// form (from the logging unit), and the conversions between optional strings and the C strings
// the toolkit speaks.
#pragma once

#include <optional>
#include <string>

#include "Log.hpp"

namespace quorvel::src {

// A C string (possibly null) as an optional string, and back.
inline std::optional<std::string> opt_string(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}
inline const char* c_string(const std::optional<std::string>& s) {
    return s ? s->c_str() : nullptr;
}

}  // namespace quorvel::src
