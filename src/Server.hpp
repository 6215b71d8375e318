// The remote-control object on the session bus: shows, hides and quits the lock screen it is
// given, and answers introspection and property requests. Anything it does not recognise is
// left unanswered, so the bus library replies with its unknown-method error. It knows the lock
// screen only as a ServiceScreen, and stands outside the product's namespaces.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <optional>
#include <string>

#include "Bus.hpp"
#include "ServiceScreen.hpp"

class Server {
public:
    Server() = default;
    // Unregisters the object path (if registered) before the screen is released.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    ServiceScreen* get_mainwindow() const { return mainwindow_.get(); }
    void set_mainwindow(std::shared_ptr<ServiceScreen> screen) { mainwindow_ = std::move(screen); }

    // 1 when done (the screen is on, or off it); 0 when the X server does not show what was
    // asked for; -1 when no screen is attached.
    int show_mainwindow(bool visible);
    // 1 when the main loop was asked to quit; 2 when quit is false (nothing done).
    int quit_mainwindow(bool quit);

    // Registers this object at path on connection, once; later calls do nothing.
    void register_object(DBusConnection* connection, const char* path);

    // The introspection text for this object, with one node line per registered child.
    std::string introspect() const;
    // The bus value of the property Mainwindow: whether a screen is attached and mapped.
    bool mainwindow_shown() const;

private:
    static DBusHandlerResult message_function(DBusConnection* connection, DBusMessage* message,
                                              void* user_data);
    // The reply to message, or null to leave it to the bus library's unknown-method error.
    quorvel::src::bus::Message dispatch(DBusMessage* message);

    std::shared_ptr<ServiceScreen> mainwindow_;
    quorvel::src::bus::Connection connection_;
    std::optional<std::string> object_path_;
};
