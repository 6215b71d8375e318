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

#include "MainLoop.hpp"
#include "MainWindow.hpp"
#include "Server.hpp"
#include "Support.hpp"

namespace quorvel::src {

namespace {

constexpr const char* kServiceName = "org.fendmoor.QuorvelService";
constexpr const char* kObjectPath = "/org/fendmoor/quorvel";
constexpr const char* kInterface = "org.fendmoor.QuorvelServer";

void print_error(GError*& error) {
    std::fprintf(stderr, "%s\n", error && error->message ? error->message : "");
    g_clear_error(&error);
}

std::string home_path(const char* filename) {
    char* path = g_build_filename(g_get_home_dir(), filename, nullptr);
    std::string result = path;
    g_free(path);
    return result;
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

    GError* error = nullptr;
    DBusGConnection* connection = dbus_g_bus_get(DBUS_BUS_SESSION, &error);
    if (!connection) {
        print_error(error);
        return 0;
    }
    // libdbus would end the process when the bus goes away; the lock screen must stay up.
    dbus_connection_set_exit_on_disconnect(dbus_g_connection_get_connection(connection), FALSE);

    DBusGProxy* bus = dbus_g_proxy_new_for_name(connection, "org.freedesktop.DBus",
                                                "/org/freedesktop/DBus", "org.freedesktop.DBus");
    guint reply = 0;
    if (!dbus_g_proxy_call(bus, "RequestName", &error, G_TYPE_STRING, kServiceName, G_TYPE_UINT, 0,
                           G_TYPE_INVALID, G_TYPE_UINT, &reply, G_TYPE_INVALID)) {
        dbus_g_connection_unref(connection);
        g_object_unref(bus);
        print_error(error);
        return 0;
    }

    if (reply == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        primary(argc, argv, connection);
        dbus_g_connection_unref(connection);
        g_object_unref(bus);
        return 0;
    }

    DBusGProxy* service = dbus_g_proxy_new_for_name(connection, kServiceName, kObjectPath, kInterface);
    const bool hide = argc >= 2 && std::strcmp(argv[1], "-h") == 0;
    const bool quit = !hide && argc >= 2 && std::strcmp(argv[1], "-q") == 0;
    const char* method = quit ? "QuitMainwindow" : "ShowMainwindow";
    const char* line = hide   ? "send 'show_mainwindow(false)' signal, got result: %d.\n"
                       : quit ? "send 'quit_mainwindow(true)' signal, got result: %d.\n"
                              : "send 'show_mainwindow(true)' signal, got result: %d.\n";
    gboolean argument = hide ? FALSE : TRUE;
    gint result = 0;
    gboolean ok = dbus_g_proxy_call(service, method, &error, G_TYPE_BOOLEAN, argument,
                                    G_TYPE_INVALID, G_TYPE_INT, &result, G_TYPE_INVALID);
    g_object_unref(service);
    dbus_g_connection_unref(connection);
    g_object_unref(bus);
    if (!ok) {
        print_error(error);
        return 0;
    }
    std::fprintf(stderr, line, result);
    return 0;
}

int Program::primary(int argc, char** argv, DBusGConnection* connection) {
    auto server = std::make_shared<Server>();
    std::fprintf(stderr, "register_object: %s\n", kObjectPath);
    server->register_object(dbus_g_connection_get_connection(connection), kObjectPath);

    auto window = std::make_shared<MainWindow>();
    server->set_mainwindow(window);
    if (argc >= 2 && std::strcmp(argv[1], "-h") == 0)
        std::fputs("hiding...\n", stderr);
    else
        window->show_all();

    MainLoop::run();

    // The service goes first: its object path leaves the bus before the window is dropped.
    server.reset();
    window.reset();
    return 0;
}

bool Program::file_exits(const char* filename) {
    QV_RETURN_VAL_IF_FAIL("file_exits", filename != NULL, false);
    std::string path = home_path(filename);
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return true;
    std::fprintf(stderr, "file '%s' doesn't exist.\n", path.c_str());
    return false;
}

int Program::create_file(const char* filename) {
    QV_RETURN_VAL_IF_FAIL("create_file", filename != NULL, 0);
    std::string path = home_path(filename);
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    GFileOutputStream* stream = g_file_create(file, G_FILE_CREATE_NONE, nullptr, &error);
    int result = 1;
    if (!stream || !g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, &error)) {
        std::fprintf(stderr, "create file '%s' exception: %s\n", path.c_str(),
                     error ? error->message : "");
        g_clear_error(&error);
        result = -1;
    } else {
        std::fprintf(stderr, "file '%s' has been created.\n", path.c_str());
    }
    if (stream) g_object_unref(stream);
    g_object_unref(file);
    return result;
}

bool Program::delete_file(const char* filename) {
    QV_RETURN_VAL_IF_FAIL("delete_file", filename != NULL, false);
    std::string path = home_path(filename);
    std::fprintf(stderr, "delete file '%s'.\n", path.c_str());
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    bool deleted = g_file_delete(file, nullptr, &error);
    g_object_unref(file);
    if (!deleted) {
        g_critical("file %s: line %d: uncaught error: %s", __FILE__, __LINE__,
                   error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    return true;
}

}  // namespace quorvel::src
