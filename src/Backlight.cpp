#include "Backlight.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Log.hpp"

namespace quorvel::src {

// The start of text read as a decimal integer: white space, an optional sign, digits.
static long long leading_integer(const char* text) { return std::strtoll(text, nullptr, 10); }

// Enough for any value the attribute can hold; a longer first line is cut here.
static constexpr size_t kBacklightReadLimit = 4096;

bool write_backlight(const std::string& path, bool light_power) {
    const char* file = path.c_str();
    if (!g_file_test(file, G_FILE_TEST_EXISTS)) {
        log::file_missing(file);
        return false;
    }

    bool was_on = false;
    // Non-blocking, so that a FIFO put in the attribute's place cannot stall the lock screen.
    int in = open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) {
        log::file_error("opening", file, errno);
    } else {
        std::string line;
        char buffer[512];
        bool failed = false, ended = false;
        while (!ended && line.size() < kBacklightReadLimit) {
            ssize_t n =
                read(in, buffer, std::min(sizeof buffer, kBacklightReadLimit - line.size()));
            if (n < 0) {
                if (errno == EINTR) continue;
                log::file_error("reading", file, errno);
                failed = true;
                break;
            }
            if (n == 0) break;
            const char* newline = static_cast<const char*>(std::memchr(buffer, '\n', n));
            line.append(buffer, newline ? newline - buffer : n);
            ended = newline != nullptr;
        }
        close(in);
        if (!failed && (ended || !line.empty())) {
            log::backlight_read(line.c_str());
            was_on = leading_integer(line.c_str()) > 0;
        }
    }

    const char* text = light_power ? "1\n" : "0\n";
    log::backlight_set(text);
    // In place: a sysfs attribute cannot be replaced by a new file renamed over it.
    int out = open(file, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (out < 0) {
        log::file_error("opening", file, errno);
        return was_on;
    }
    ssize_t written;
    do {
        written = write(out, text, 2);
    } while (written < 0 && errno == EINTR);
    if (written != 2) log::file_error("writing to", file, written < 0 ? errno : 0);
    if (close(out) != 0 && written == 2) log::file_error("closing", file, errno);
    return was_on;
}

}  // namespace quorvel::src
