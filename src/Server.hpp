// The remote-control object on the session bus: shows, hides and quits the lock window it is
// given, and answers introspection and property requests. Anything it does not recognise is
// left unanswered, so the bus library replies with its unknown-method error.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <optional>
#include <string>

#include "Bus.hpp"

namespace quorvel::src {

class MainWindow;

class Server {
public:
    Server() = default;
    // Unregisters the object path (if registered) before the window is released.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    MainWindow* get_mainwindow() const { return mainwindow_.get(); }
    void set_mainwindow(std::shared_ptr<MainWindow> window) { mainwindow_ = std::move(window); }

    // 1 when done (the window is on the screen, or off it); 0 when the X server does not show
    // what was asked for; -1 when no window is attached.
    int show_mainwindow(bool visible);
    // 1 when the main loop was asked to quit; 2 when quit is false (nothing done).
    int quit_mainwindow(bool quit);

    // Registers this object at path on connection, once; later calls do nothing.
    void register_object(DBusConnection* connection, const char* path);

    // The introspection text for this object, with one node line per registered child.
    std::string introspect() const;
    // The bus value of the property Mainwindow: whether a window is attached and mapped.
    bool mainwindow_shown() const;

private:
    static DBusHandlerResult message_function(DBusConnection* connection, DBusMessage* message,
                                              void* user_data);
    // The reply to message, or null to leave it to the bus library's unknown-method error.
    bus::Message dispatch(DBusMessage* message);

    std::shared_ptr<MainWindow> mainwindow_;
    bus::Connection connection_;
    std::optional<std::string> object_path_;
};

}  // namespace quorvel::src
