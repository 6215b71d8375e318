// Preloaded into a second start by a test: holds the process just before it calls the lock
// screen's service, after its name request has been answered, so that the test can change who
// owns the name in between. When QUORVEL_TEST_HOLD_DIR is set, the first call to the service's
// interface creates the file "held" there and goes on once the test creates "go" (or after a
// minute, so that a forgotten hold cannot outlive its test).
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool held = false;

void hold_before(DBusMessage* message) {
    const char* dir = std::getenv("QUORVEL_TEST_HOLD_DIR");
    const char* interface = message ? dbus_message_get_interface(message) : nullptr;
    if (held || !dir || !interface || std::strcmp(interface, "org.fendmoor.QuorvelServer") != 0)
        return;
    held = true;
    const std::string base(dir);
    const int fd = ::open((base + "/held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    for (int waited_ms = 0; waited_ms < 60000 && ::access((base + "/go").c_str(), F_OK) != 0;
         waited_ms += 2)
        ::usleep(2000);
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection,
                                                                  DBusMessage* message,
                                                                  int timeout_ms,
                                                                  DBusError* error) {
    using Fn = DBusMessage* (*)(DBusConnection*, DBusMessage*, int, DBusError*);
    static const Fn real = next<Fn>("dbus_connection_send_with_reply_and_block");
    hold_before(message);
    return real(connection, message, timeout_ms, error);
}

extern "C" dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection,
                                                       DBusMessage* message,
                                                       DBusPendingCall** pending, int timeout_ms) {
    using Fn = dbus_bool_t (*)(DBusConnection*, DBusMessage*, DBusPendingCall**, int);
    static const Fn real = next<Fn>("dbus_connection_send_with_reply");
    hold_before(message);
    return real(connection, message, pending, timeout_ms);
}
