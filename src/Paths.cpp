/*
 * Resolves each path from its environment variable or compiled-in default on the first call and
 * keeps it in a function-local static. Later changes to the environment therefore have no effect,
 * and the returned references stay valid until static destruction.
 */
#include "Paths.hpp"

#include <cstdlib>

#ifndef QUORVEL_DEFAULT_DATADIR
#define QUORVEL_DEFAULT_DATADIR "/usr/share/quorvel/"
#endif
#ifndef QUORVEL_DEFAULT_BACKLIGHT_FILE
#define QUORVEL_DEFAULT_BACKLIGHT_FILE "/sys/devices/platform/s3c2410-lcd/backlight_power"
#endif
#ifndef QUORVEL_DEFAULT_LUDRIN
#define QUORVEL_DEFAULT_LUDRIN "/usr/bin/ludrin"
#endif

namespace quorvel::src {

static std::string from_environment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return value && *value ? value : fallback;
}

const std::string& data_dir() {
    static const std::string dir = [] {
        std::string d = from_environment("QUORVEL_DATADIR", QUORVEL_DEFAULT_DATADIR);
        // "/tmp/q" becomes "/tmp/q/", since data_file() appends the name with no separator.
        if (d.back() != '/') d += '/';
        return d;
    }();
    return dir;
}

std::string data_file(const char* name) { return data_dir() + name; }

const std::string& backlight_file() {
    static const std::string path =
        from_environment("QUORVEL_BACKLIGHT_FILE", QUORVEL_DEFAULT_BACKLIGHT_FILE);
    return path;
}

const std::string& ludrin_program() {
    static const std::string path = from_environment("QUORVEL_LUDRIN", QUORVEL_DEFAULT_LUDRIN);
    return path;
}

}  // namespace quorvel::src
