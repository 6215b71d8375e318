// Small helpers shared by the lock screen's units: argument checks in GLib's critical-warning
// form, and the conversions between optional strings and the C strings the toolkit speaks.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

// GLib's g_return_if_fail reports G_STRFUNC, which in C++ is the whole pretty signature; these
// report the bare operation name instead, as "OPERATION: assertion 'CONDITION' failed".
#define QV_RETURN_IF_FAIL(operation, expr)                          \
    do {                                                            \
        if (G_UNLIKELY(!(expr))) {                                  \
            g_return_if_fail_warning(G_LOG_DOMAIN, operation, #expr); \
            return;                                                 \
        }                                                           \
    } while (0)

#define QV_RETURN_VAL_IF_FAIL(operation, expr, val)                 \
    do {                                                            \
        if (G_UNLIKELY(!(expr))) {                                  \
            g_return_if_fail_warning(G_LOG_DOMAIN, operation, #expr); \
            return (val);                                           \
        }                                                           \
    } while (0)

namespace quorvel::src {

// A C string (possibly null) as an optional string, and back.
inline std::optional<std::string> opt_string(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}
inline const char* c_string(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

}  // namespace quorvel::src
