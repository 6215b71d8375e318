// The lock screen's lines at GLib's critical level: failed argument checks, worded the way
// g_return_if_fail words them but naming the bare operation, and errors that an operation
// does not catch itself. Every such line goes through here, so the wording lives in one place.
#pragma once

#include <glib.h>

namespace quorvel::src::log {

// "OPERATION: assertion 'CONDITION' failed".
void failed_check(const char* operation, const char* condition);
// "file FILE: line LINE: uncaught error: MESSAGE", then clears *error (an unset one logs an
// empty message).
void uncaught_error(const char* file, int line, GError** error);

}  // namespace quorvel::src::log

// GLib's g_return_if_fail reports G_STRFUNC, which in C++ is the whole pretty signature; these
// report the bare operation name instead.
#define QV_RETURN_IF_FAIL(operation, expr)                       \
    do {                                                         \
        if (G_UNLIKELY(!(expr))) {                               \
            ::quorvel::src::log::failed_check(operation, #expr); \
            return;                                              \
        }                                                        \
    } while (0)

#define QV_RETURN_VAL_IF_FAIL(operation, expr, val)              \
    do {                                                         \
        if (G_UNLIKELY(!(expr))) {                               \
            ::quorvel::src::log::failed_check(operation, #expr); \
            return (val);                                        \
        }                                                        \
    } while (0)

// Logs *error (a GError**) as uncaught at the place of the call and clears it.
#define QV_UNCAUGHT_ERROR(error) ::quorvel::src::log::uncaught_error(__FILE__, __LINE__, error)
