// Preloaded into the lock screen by a test: the Nth time the file named by
// QUORVEL_TEST_TRUNCATE_FILE is opened for truncating (N from QUORVEL_TEST_TRUNCATE_COUNT), the
// process sends itself SIGTERM right after the open returns, the moment where a signal's default
// action would leave the file empty.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

int truncating_opens = 0;

void after_open(const char* path, int flags, int fd) {
    const char* watched = std::getenv("QUORVEL_TEST_TRUNCATE_FILE");
    const char* count = std::getenv("QUORVEL_TEST_TRUNCATE_COUNT");
    if (fd < 0 || !(flags & O_TRUNC) || !watched || !count || std::strcmp(path, watched) != 0)
        return;
    if (++truncating_opens == std::atoi(count)) kill(getpid(), SIGTERM);
}

using OpenFn = int (*)(const char*, int, ...);

int forward(OpenFn& real, const char* name, const char* path, int flags, mode_t mode) {
    if (!real) real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
    const int fd = real(path, flags, mode);
    after_open(path, flags, fd);
    return fd;
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

OpenFn real_open = nullptr;
OpenFn real_open64 = nullptr;

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return forward(real_open, "open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return forward(real_open64, "open64", path, flags, mode);
}
