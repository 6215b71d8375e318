#include "Program.hpp"

#include <dbus/dbus-glib-lowlevel.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>

#include "Bus.hpp"
#include "FontSetup.hpp"
#include "Launch.hpp"
#include "Log.hpp"
#include "MainLoop.hpp"
#include "MainWindow.hpp"
#include "Server.hpp"
#include "Support.hpp"

namespace quorvel::src {

namespace {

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

}  // namespace

int Program::main(int argc, char** argv) {
    // The bus decides the role before anything else is set up: a start that only forwards a
    // request needs no fonts, no display and no window.
    bool owner = false;
    bus::Connection connection(claim_service_name(&owner));
    if (!connection) return 1;
    if (!owner) return ask_running_lock_screen(connection.get(), argc >= 2 ? argv[1] : "");
    return run(connection.get(), argc, argv);
}

int Program::run(DBusConnection* owner, int argc, char** argv) {
    run_lock_screen(owner, &argc, &argv, argc >= 2 && std::strcmp(argv[1], "-h") == 0);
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
