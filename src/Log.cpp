#include "Log.hpp"

namespace quorvel::src::log {

void failed_check(const char* operation, const char* condition) {
    g_return_if_fail_warning(G_LOG_DOMAIN, operation, condition);
}

void uncaught_error(const char* file, int line, GError** error) {
    g_critical("file %s: line %d: uncaught error: %s", file, line,
               error && *error ? (*error)->message : "");
    g_clear_error(error);
}

}  // namespace quorvel::src::log
