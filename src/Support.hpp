// Small helpers shared by the lock screen's units: argument checks in GLib's critical-warning
// form (from the logging unit), and the conversions between optional strings and the C strings
// the toolkit speaks.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Log.hpp"

namespace quorvel::src {

// A C handle owned by a std::unique_ptr and released with the library's own function, for the
// handles that are not GObjects (those have GObjectRef): Owned<cairo_t, cairo_destroy>.
template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* handle) const {
        Release(handle);
    }
};
template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

// A C string (possibly null) as an optional string, and back.
inline std::optional<std::string> opt_string(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}
inline const char* c_string(const std::optional<std::string>& s) {
    return s ? s->c_str() : nullptr;
}

}  // namespace quorvel::src
