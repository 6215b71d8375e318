// The program every start executes. Most starts only forward a request to the lock screen that
// runs already, and a start is mostly the loader mapping and binding libraries: so this program
// links libdbus alone, and the lock screen, everything that needs the toolkit, is a module of
// its own (src/LockScreenModule.hpp) loaded only once this process owns the service's name.
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Bus.hpp"
#include "Launch.hpp"
#include "LockScreenModule.hpp"
#include "Log.hpp"

#ifndef QUORVEL_DEFAULT_MODULEDIR
#define QUORVEL_DEFAULT_MODULEDIR "/usr/lib/quorvel/"
#endif
#ifndef QUORVEL_MODULEDIR_FROM_BIN
#define QUORVEL_MODULEDIR_FROM_BIN "../lib/quorvel/"
#endif

namespace {

// The toolkit would take something off this command line or answer something of this
// environment at its start (its options all begin with "--"; a bad option or locale, a module
// to load, a debug list are reported on standard error), or refuse a set-id process. Such a
// start goes to the module at once, which starts as the toolkit always did.
bool needs_toolkit_first(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) continue;
        if (i == 1 &&
            (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0))
            continue;
        return true;
    }
    for (const char* variable :
         {"GTK_MODULES", "GTK_DEBUG", "GDK_DEBUG", "G_DEBUG", "GOBJECT_DEBUG"})
        if (std::getenv(variable)) return true;
    return getuid() != geteuid() || getgid() != getegid();
}

// The build tree keeps the module beside the program; an install keeps it in a directory of its
// own, found from the program's directory whatever the prefix, else at the configured path.
std::string module_path() {
    char program[4096];
    const ssize_t size = readlink("/proc/self/exe", program, sizeof program - 1);
    if (size > 0) {
        program[size] = '\0';
        std::string dir(program);
        dir.erase(dir.rfind('/') + 1);
        for (const char* relative : {"", QUORVEL_MODULEDIR_FROM_BIN}) {
            std::string candidate = dir + relative + QUORVEL_MODULE_FILE;
            if (access(candidate.c_str(), F_OK) == 0) return candidate;
        }
    }
    return std::string(QUORVEL_DEFAULT_MODULEDIR) + QUORVEL_MODULE_FILE;
}

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ADDRESS_SANITIZER 1
#endif
#endif

// Its libraries join the global scope, as they did when the program linked them: the toolkit's
// own modules (themes, input methods) expect that. They look their symbols up in their own
// order first (the C library and GLib first, CMakeLists.txt says why): the global scope
// begins with the program's bus libraries (libdbus brings libsystemd and seven more), which
// define no symbol of the toolkit's, and searching them first for each of its ~8,000 symbols
// made the lock screen's start about 1 ms slower. Not when a library is preloaded to stand in
// for functions of others (LD_PRELOAD, /etc/ld.so.preload): it must come first, as it did. Nor
// under AddressSanitizer, whose runtime refuses that order. (The one thing the program defines
// for the libraries, its copies of stdout and stderr, points at the same two streams as the C
// library's own, which nothing here reassigns.)
// Bound lazily, as the libraries were when the program linked them: with RTLD_NOW every one of
// the toolkit's libraries bound each of its symbols at the load, 12 ms of the lock screen's
// start on the ARM board.
int module_flags() {
    int flags = RTLD_LAZY | RTLD_GLOBAL;
#ifndef QUORVEL_ADDRESS_SANITIZER
    const char* preload = std::getenv("LD_PRELOAD");
    if ((!preload || !*preload) && access("/etc/ld.so.preload", F_OK) != 0) flags |= RTLD_DEEPBIND;
#endif
    return flags;
}

// Loads the module and hands it the start. The module is never unloaded: its objects live
// until the process ends.
int run_module(int argc, char** argv, DBusConnection* owner) {
    const std::string path = module_path();
    void* module = dlopen(path.c_str(), module_flags());
    QuorvelLockScreenMain entry =
        module ? reinterpret_cast<QuorvelLockScreenMain>(dlsym(module, QUORVEL_MODULE_ENTRY))
               : nullptr;
    if (!entry) {
        quorvel::src::log::error_message(dlerror());
        return 1;
    }
    return entry(argc, argv, owner);
}

}  // namespace

int main(int argc, char** argv) {
    quorvel::src::ensure_standard_descriptors();
    // One write per diagnostic line rather than one per fragment.
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    // What the toolkit's start did before the bus was asked: the user's locale (a locale the C
    // library lacks is the toolkit's to report), and a closed pipe reported as a write error
    // instead of ending the process.
    if (needs_toolkit_first(argc, argv) || !std::setlocale(LC_ALL, ""))
        return run_module(argc, argv, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Answered before anything touches the display or the bus: asking for help must neither
    // cover the screen nor talk to a lock screen that is running.
    const int answered = quorvel::src::answer_help_or_version(argc, argv);
    if (answered >= 0) return answered;
    // The kernel may let a sleep run late by the timer slack (50 us by default) to batch
    // wakeups; the 1 us pause after each repaint then took about 100 us of every bus request
    // that shows the window. The process has few timers, so precise wakeups cost nothing.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Everything of ours runs on this thread. The font library matches and sorts fonts in
    // short-lived threads of its own; each running at the same time as another would get a
    // heap of its own, whose pages stay counted after the thread is gone.
    mallopt(M_ARENA_MAX, 1);

    // The bus decides the role before anything else is set up: a start that only forwards a
    // request needs no fonts, no display and no window.
    bool owner = false;
    quorvel::src::bus::Connection connection(quorvel::src::claim_service_name(&owner));
    if (!connection) return 1;
    if (!owner)
        return quorvel::src::ask_running_lock_screen(connection.get(), argc >= 2 ? argv[1] : "");
    return run_module(argc, argv, connection.get());
}
