// Small helpers of the hostile tests: resident memory of a process, and whether this build
// runs under AddressSanitizer (whose quarantine keeps freed memory resident, so memory bounds
// are only asserted in plain builds; LeakSanitizer checks the sanitized one instead).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace robust {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

// A KiB figure of /proc/PID/status (field as written there, e.g. "VmRSS:"), -1 when it cannot be
// read.
inline long status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kib = -1;
            status >> kib;
            return kib;
        }
        std::getline(status, key);
    }
    return -1;
}

// VmRSS of pid in KiB, -1 when it cannot be read.
inline long resident_kib(pid_t pid) { return status_kib(pid, "VmRSS:"); }

// How many descriptors pid has open.
inline size_t open_fds(pid_t pid) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

}  // namespace robust
