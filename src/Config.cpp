/*
 * Expands the string settings twice, into constructor defaults and accessor pairs, so a new entry
 * in the list needs no edit here.
 */
#include "Config.hpp"

#include "Support.hpp"

namespace quorvel::src {

Config::Config() {
#define QV_STRING_DEFAULT(name, def) name##_ = opt_string(def);
    QUORVEL_CONFIG_STRINGS(QV_STRING_DEFAULT)
#undef QV_STRING_DEFAULT
}

// The entry line_inner_color, for example, yields get_line_inner_color and set_line_inner_color.
#define QV_STRING_DEFINITIONS(name, def)                                 \
    const char* Config::get_##name() const { return c_string(name##_); } \
    void Config::set_##name(const char* value) { name##_ = opt_string(value); }
QUORVEL_CONFIG_STRINGS(QV_STRING_DEFINITIONS)
#undef QV_STRING_DEFINITIONS

}  // namespace quorvel::src
