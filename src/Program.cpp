#include "Program.hpp"

#include <dbus/dbus-glib-lowlevel.h>
#include <dbus/dbus-glib.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Bus.hpp"
#include "Log.hpp"
#include "MainLoop.hpp"
#include "MainWindow.hpp"
#include "Server.hpp"
#include "Support.hpp"

namespace quorvel::src {

namespace {

using GConnection = Owned<DBusGConnection, dbus_g_connection_unref>;
using Proxy = Owned<DBusGProxy, g_object_unref>;

void print_error(const GError* error) { log::error_message(error ? error->message : nullptr); }

std::string home_path(const char* filename) {
    g_autofree char* path = g_build_filename(g_get_home_dir(), filename, nullptr);
    return path;
}

// This process owns the service's name: it serves the bus object and shows the window (unless
// started hidden) until the main loop ends.
void run_lock_screen(DBusGConnection* connection, bool hidden) {
    auto server = std::make_shared<Server>();
    log::registering_object(bus::kObjectPath);
    server->register_object(dbus_g_connection_get_connection(connection), bus::kObjectPath);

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
// answer, or the error of the call.
void ask_running_lock_screen(DBusGConnection* connection, const char* request) {
    const bool hide = std::strcmp(request, "-h") == 0;
    const bool quit = !hide && std::strcmp(request, "-q") == 0;
    const char* method = quit ? "QuitMainwindow" : "ShowMainwindow";
    const char* call = hide   ? "show_mainwindow(false)"
                       : quit ? "quit_mainwindow(true)"
                              : "show_mainwindow(true)";
    Proxy service(dbus_g_proxy_new_for_name(connection, bus::kServiceName, bus::kObjectPath,
                                            bus::kInterface));
    g_autoptr(GError) error = nullptr;
    gint result = 0;
    if (dbus_g_proxy_call(service.get(), method, &error, G_TYPE_BOOLEAN, hide ? FALSE : TRUE,
                          G_TYPE_INVALID, G_TYPE_INT, &result, G_TYPE_INVALID))
        log::request_answer(call, result);
    else
        print_error(error);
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
    gtk_init(&argc, &argv);
    // Nothing here has a tooltip, yet the toolkit looks for one under the pointer at every
    // motion event, which costs more than drawing the trail dot does.
    g_object_set(gtk_settings_get_default(), "gtk-enable-tooltips", FALSE, NULL);
    const char* request = argc >= 2 ? argv[1] : "";

    g_autoptr(GError) error = nullptr;
    GConnection connection(dbus_g_bus_get(DBUS_BUS_SESSION, &error));
    Proxy bus_daemon;
    guint reply = 0;
    bool asked = false;
    if (connection) {
        // libdbus would end the process when the bus goes away; the lock screen must stay up.
        dbus_connection_set_exit_on_disconnect(dbus_g_connection_get_connection(connection.get()),
                                               FALSE);
        bus_daemon.reset(dbus_g_proxy_new_for_name(connection.get(), DBUS_SERVICE_DBUS,
                                                   DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS));
        asked = dbus_g_proxy_call(bus_daemon.get(), "RequestName", &error, G_TYPE_STRING,
                                  bus::kServiceName, G_TYPE_UINT, 0, G_TYPE_INVALID, G_TYPE_UINT,
                                  &reply, G_TYPE_INVALID);
    }

    if (!asked)
        print_error(error);
    else if (reply == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        run_lock_screen(connection.get(), std::strcmp(request, "-h") == 0);
    else
        ask_running_lock_screen(connection.get(), request);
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
