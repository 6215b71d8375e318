#include "Launch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Bus.hpp"
#include "Log.hpp"

namespace quorvel::src {

namespace {

constexpr const char kUsage[] =
    "Usage: quorvel [TOOLKIT-OPTION...] [-h | -q]\n"
    "A gesture lock screen for small touch-screen devices: it covers the screen until one\n"
    "of the built-in gestures is drawn on its board of points.\n"
    "\n"
    "  quorvel       show the lock screen (or the one already running in this session)\n"
    "  quorvel -h    start it hidden (or hide the running one)\n"
    "  quorvel -q    end the running one (with none running, the same as no argument)\n"
    "\n"
    "  --help        print this help and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "The gestures, the bus interface and the files are described in quorvel(1): man quorvel\n";

// A help or version text that did not reach its reader (a full disk, a closed pipe) is a
// failure the caller should see, as with any other command-line tool.
int finish_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        log::write_error(std::strerror(errno));
        return 1;
    }
    return 0;
}

// A libdbus error, freed with the holder.
struct BusError {
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    DBusError error;
};

}  // namespace

void ensure_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

int answer_help_or_version(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        log::usage(kUsage);
        return finish_output();
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        log::version(QUORVEL_VERSION);
        return finish_output();
    }
    return -1;
}

DBusConnection* claim_service_name(bool* owner) {
    *owner = false;
    BusError failure;
    bus::Connection connection(dbus_bus_get(DBUS_BUS_SESSION, &failure.error));
    if (!connection) {
        log::error_message(failure.error.message);
        return nullptr;
    }
    // libdbus would end the process when the bus goes away; the lock screen must stay up.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    // Never queued for the name: a queued start would become its owner when the lock screen
    // quits, with no window behind it and its own request sent to itself.
    const int reply = dbus_bus_request_name(connection.get(), bus::kServiceName,
                                            DBUS_NAME_FLAG_DO_NOT_QUEUE, &failure.error);
    if (reply == -1) {
        log::error_message(failure.error.message);
        return nullptr;
    }
    *owner = reply == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    return connection.release();
}

// A lock screen gone by the time the call goes out is no wait: the bus answers at once that
// the name has no owner, and for an owner that leaves while the call is out, that it left
// without replying.
int ask_running_lock_screen(DBusConnection* connection, const char* request) {
    const bool hide = std::strcmp(request, "-h") == 0;
    const bool quit = !hide && std::strcmp(request, "-q") == 0;
    const char* method = quit ? "QuitMainwindow" : "ShowMainwindow";
    const char* call = hide   ? "show_mainwindow(false)"
                       : quit ? "quit_mainwindow(true)"
                              : "show_mainwindow(true)";
    bus::Message message(
        dbus_message_new_method_call(bus::kServiceName, bus::kObjectPath, bus::kInterface, method));
    const dbus_bool_t argument = hide ? FALSE : TRUE;
    if (!message ||
        !dbus_message_append_args(message.get(), DBUS_TYPE_BOOLEAN, &argument, DBUS_TYPE_INVALID)) {
        log::error_message(std::strerror(ENOMEM));
        return 1;
    }
    BusError failure;
    bus::Message reply(dbus_connection_send_with_reply_and_block(
        connection, message.get(), DBUS_TIMEOUT_USE_DEFAULT, &failure.error));
    dbus_int32_t result = 0;
    if (!reply || !dbus_message_get_args(reply.get(), &failure.error, DBUS_TYPE_INT32, &result,
                                         DBUS_TYPE_INVALID)) {
        log::error_message(failure.error.message);
        return 1;
    }
    log::request_answer(call, result);
    return 0;
}

}  // namespace quorvel::src
