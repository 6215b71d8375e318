#include "Program.hpp"

#include <dbus/dbus-glib-lowlevel.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Bus.hpp"
#include "FontSetup.hpp"
#include "Log.hpp"
#include "MainLoop.hpp"
#include "MainWindow.hpp"
#include "Server.hpp"
#include "Support.hpp"

namespace quorvel::src {

namespace {

// A libdbus error, freed with the holder.
struct BusError {
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    DBusError error;
};

std::string home_path(const char* filename) {
    g_autofree char* path = g_build_filename(g_get_home_dir(), filename, nullptr);
    return path;
}

// This process owns the service's name: only now does it pay for fonts, the display and the
// window. It serves the bus object and shows the window (unless started hidden) until the main
// loop ends.
void run_lock_screen(DBusConnection* connection, int* argc, char*** argv, bool hidden) {
    // Before the toolkit starts, so its first font lookup finds this configuration current.
    use_own_font_configuration();
    // Without a display this ends the process with the toolkit's message; the name goes with it.
    gtk_init(argc, argv);
    // Nothing here has a tooltip, yet the toolkit looks for one under the pointer at every
    // motion event, which costs more than drawing the trail dot does.
    g_object_set(gtk_settings_get_default(), "gtk-enable-tooltips", FALSE, NULL);
    // Requests that arrived meanwhile wait in the connection's queue; the main loop dispatches
    // them once it runs, to the object registered below.
    dbus_connection_setup_with_g_main(connection, nullptr);

    auto server = std::make_shared<Server>();
    log::registering_object(bus::kObjectPath);
    server->register_object(connection, bus::kObjectPath);

    auto window = std::make_shared<MainWindow>();
    server->set_mainwindow(window);
    if (hidden)
        log::hiding();
    else
        window->show_all();

    MainLoop::run();

    // The service goes first: its object path leaves the bus before the window is dropped.
    server.reset();
    window.reset();
}

// Another lock screen owns the name: asks it to show, hide (-h) or quit (-q) and prints the
// answer, or the error of the call. A lock screen gone by the time the call goes out is no
// wait: the bus answers at once that the name has no owner, and for an owner that leaves while
// the call is out, that it left without replying. Returns the exit status: 0 when the request
// was answered.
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

int Program::main(int argc, char** argv) {
    const char* request = argc >= 2 ? argv[1] : "";

    // The bus decides the role before anything else is set up: a start that only forwards a
    // request needs no fonts, no display and no window.
    BusError failure;
    bus::Connection connection(dbus_bus_get(DBUS_BUS_SESSION, &failure.error));
    if (!connection) {
        log::error_message(failure.error.message);
        return 1;
    }
    // libdbus would end the process when the bus goes away; the lock screen must stay up.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    // Never queued for the name: a queued start would become its owner when the lock screen
    // quits, with no window behind it and its own request sent to itself.
    const int reply = dbus_bus_request_name(connection.get(), bus::kServiceName,
                                            DBUS_NAME_FLAG_DO_NOT_QUEUE, &failure.error);
    if (reply == -1) {
        log::error_message(failure.error.message);
        return 1;
    }
    if (reply != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return ask_running_lock_screen(connection.get(), request);
    run_lock_screen(connection.get(), &argc, &argv, std::strcmp(request, "-h") == 0);
    return 0;
}

bool Program::file_exits(const char* filename) {
    QV_RETURN_VAL_IF_FAIL("file_exits", filename != NULL, false);
    const std::string path = home_path(filename);
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return true;
    log::file_missing(path.c_str());
    return false;
}

int Program::create_file(const char* filename) {
    QV_RETURN_VAL_IF_FAIL("create_file", filename != NULL, 0);
    const std::string path = home_path(filename);
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFileOutputStream) stream = g_file_create(file, G_FILE_CREATE_NONE, nullptr, &error);
    if (!stream || !g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, &error)) {
        log::file_not_created(path.c_str(), error ? error->message : "");
        return -1;
    }
    log::file_created(path.c_str());
    return 1;
}

bool Program::delete_file(const char* filename) {
    QV_RETURN_VAL_IF_FAIL("delete_file", filename != NULL, false);
    const std::string path = home_path(filename);
    log::deleting_file(path.c_str());
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GError) error = nullptr;
    if (g_file_delete(file, nullptr, &error)) return true;
    QV_UNCAUGHT_ERROR(&error);
    return false;
}

}  // namespace quorvel::src
