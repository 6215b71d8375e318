// What the fuzz targets share: a way to report a finding that survives libFuzzer closing the
// process's stdout and stderr (-close_fd_mask, for the product's chatty lines), a scratch file
// for readers that take a path, and the toolkit started on the display the target runs on.
#pragma once

#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The descriptor findings are written to: stderr as it was before libFuzzer could close it.
inline int& report_fd() {
    static int fd = dup(2);
    return fd;
}

// Prints what is wrong and aborts, so that libFuzzer keeps the input as a reproducer.
[[noreturn]] inline void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] inline void fail(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dprintf(report_fd(), "fuzz finding: %s\n", text);
    std::abort();
}

// A private directory for the target's scratch files, removed when the target ends.
inline const std::string& scratch_dir() {
    // Never destroyed: the removal at exit runs after the statics are gone.
    static const std::string* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* made =
            new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-fuzz.XXXXXX");
        if (!mkdtemp(made->data())) fail("cannot make a scratch directory in %s", made->c_str());
        std::atexit([] {
            const std::string command = "rm -rf '" + scratch_dir() + "'";
            if (std::system(command.c_str()) != 0) {
                // Only scratch files are left behind.
            }
        });
        return made;
    }();
    return *dir;
}

// Writes the bytes to name in the scratch directory, replacing what was there; its path.
inline std::string write_scratch(const char* name, const void* data, size_t size) {
    const std::string path = scratch_dir() + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot write %s", path.c_str());
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) fail("cannot write %s", path.c_str());
        bytes += n;
        size -= size_t(n);
    }
    close(fd);
    return path;
}

// The toolkit on $DISPLAY; a target that needs one ends here without it (scripts/fuzz runs
// every target under tests/rig/xrun, which gives it a display and a session bus).
inline void start_toolkit() {
    report_fd();
    if (!gtk_init_check(nullptr, nullptr)) {
        dprintf(report_fd(), "this fuzz target needs an X display: run it under tests/rig/xrun\n");
        std::exit(2);
    }
}

}  // namespace fuzz
