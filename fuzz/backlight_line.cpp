// The backlight's sysfs attribute fed any bytes: the lock screen reads its first line (up to
// a bound) to learn whether the light was on, then writes its own value in place. Whatever the
// file held, the answer must follow the first line's leading decimal number, and the file must
// hold exactly what was written.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Backlight.hpp"
#include "support.hpp"

namespace {

// The reader's bound on the first line.
constexpr size_t kLineLimit = 4096;

// Whether the first line (up to the bound, and up to a zero byte) starts with a positive
// decimal number: C spaces, an optional sign, digits of which one is not 0.
bool says_on(const uint8_t* data, size_t size) {
    size_t end = 0;
    while (end < size && end < kLineLimit && data[end] != '\n' && data[end] != 0) ++end;
    size_t at = 0;
    while (at < end && (data[at] == ' ' || (data[at] >= '\t' && data[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < end && (data[at] == '+' || data[at] == '-')) negative = data[at++] == '-';
    bool nonzero = false;
    for (; at < end && data[at] >= '0' && data[at] <= '9'; ++at) nonzero |= data[at] != '0';
    return nonzero && !negative;
}

std::string contents(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[512];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    if (fd >= 0) close(fd);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::report_fd();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The light's new state from the input too, so both values are written over every file.
    const bool light = size % 2 == 0;
    const std::string path = fuzz::write_scratch("backlight_power", data, size);
    const bool was_on = quorvel::src::write_backlight(path, light);
    if (was_on != says_on(data, size)) fuzz::fail("the light read as %s", was_on ? "on" : "off");
    const std::string now = contents(path);
    if (now != (light ? "1\n" : "0\n"))
        fuzz::fail("the file holds %zu bytes after writing %d", now.size(), int(light));
    return 0;
}
