#include "Server.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "Log.hpp"
#include "MainLoop.hpp"
#include "MainWindow.hpp"

namespace quorvel::src {

namespace {

using bus::kInterface;
using Message = bus::Message;

// introspect() spells these three names out again inside its XML text, so a change here has to be
// made there too.
constexpr const char* kPropertyName = "Mainwindow";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// A method call to member on interface; a call without an interface field matches by member.
bool is_call(DBusMessage* message, const char* interface, const char* member) {
    // Signals carry an interface and a member as well, so the names alone would not tell a call
    // from a signal.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
    const char* m = dbus_message_get_member(message);
    const char* i = dbus_message_get_interface(message);
    return m && std::strcmp(m, member) == 0 && (!i || std::strcmp(i, interface) == 0);
}

// Appends value as a variant holding one boolean, at the place iter has reached. The parent
// iterator must not be used between the open and the close of the variant.
void append_property_variant(DBusMessageIter* iter, bool value) {
    DBusMessageIter variant;
    // libdbus reads a boolean through a pointer to its own 32-bit type, so the address of a
    // one-byte C++ bool must not be passed.
    dbus_bool_t v = value ? TRUE : FALSE;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING,
                                     &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &v);
    dbus_message_iter_close_container(iter, &variant);
}

}  // namespace

Server::~Server() {
    // libdbus holds a bare pointer to this object as the path's user data, so the path has to go
    // before the object does. object_path_ is empty when registration never happened or failed,
    // and then there is nothing to take back.
    if (connection_ && object_path_)
        dbus_connection_unregister_object_path(connection_.get(), object_path_->c_str());
}

int Server::show_mainwindow(bool visible) {
    if (!mainwindow_) return -1;
    // Keep the window alive through the nested event pumping of show().
    auto window = mainwindow_;
    if (visible) {
        log::service_request("show mainwindow");
        window->show();
        // The answer is what the X server shows, not what was asked for: 0 when the window is
        // still not mapped (a window manager or another client keeps it off the screen).
        return window->wait_on_screen(1000) ? 1 : 0;
    }
    log::service_request("hide mainwindow");
    window->hide();
    return window->is_on_screen() ? 0 : 1;
}

int Server::quit_mainwindow(bool quit) {
    if (!quit) return 2;
    log::service_request("quit mainwindow");
    MainLoop::quit();
    return 1;
}

void Server::register_object(DBusConnection* connection, const char* path) {
    if (!connection || !path || object_path_) return;
    static const DBusObjectPathVTable vtable = {
        [](DBusConnection*, void*) {},  // unregistering needs no clean-up of ours
        &Server::message_function,     nullptr, nullptr, nullptr, nullptr};
    object_path_ = path;
    connection_.reset(dbus_connection_ref(connection));
    if (!dbus_connection_register_object_path(connection, path, &vtable, this)) {
        log::cannot_register(path);
        object_path_.reset();
    }
}

bool Server::mainwindow_shown() const { return mainwindow_ && mainwindow_->is_on_screen(); }

std::string Server::introspect() const {
    std::string xml = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE;
    xml +=
        "<node>\n"
        "<interface name=\"org.freedesktop.DBus.Introspectable\">\n"
        "  <method name=\"Introspect\">\n"
        "    <arg name=\"data\" direction=\"out\" type=\"s\"/>\n"
        "  </method>\n"
        "</interface>\n"
        "<interface name=\"org.freedesktop.DBus.Properties\">\n"
        "  <method name=\"Get\">\n"
        "    <arg name=\"interface\" direction=\"in\" type=\"s\"/>\n"
        "    <arg name=\"propname\" direction=\"in\" type=\"s\"/>\n"
        "    <arg name=\"value\" direction=\"out\" type=\"v\"/>\n"
        "  </method>\n"
        "  <method name=\"Set\">\n"
        "    <arg name=\"interface\" direction=\"in\" type=\"s\"/>\n"
        "    <arg name=\"propname\" direction=\"in\" type=\"s\"/>\n"
        "    <arg name=\"value\" direction=\"in\" type=\"v\"/>\n"
        "  </method>\n"
        "  <method name=\"GetAll\">\n"
        "    <arg name=\"interface\" direction=\"in\" type=\"s\"/>\n"
        "    <arg name=\"props\" direction=\"out\" type=\"a{sv}\"/>\n"
        "  </method>\n"
        "</interface>\n"
        "<interface name=\"";
    // The name comes from the constant dispatch matches calls against, so the advertised interface
    // and the accepted one stay the same.
    xml += kInterface;
    xml +=
        "\">\n"
        "  <method name=\"ShowMainwindow\">\n"
        "    <arg name=\"visible\" type=\"b\" direction=\"in\"/>\n"
        "    <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
        "  </method>\n"
        "  <method name=\"QuitMainwindow\">\n"
        "    <arg name=\"quit\" type=\"b\" direction=\"in\"/>\n"
        "    <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
        "  </method>\n"
        "  <property name=\"Mainwindow\" type=\"(null)\" access=\"readwrite\"/>\n"
        "</interface>\n";
    // Stays null when the object is not registered or the listing fails; the node then simply has
    // no children. The names are relative: with objects at /a and /a/b, the list for /a holds "b".
    char** children = nullptr;
    if (connection_ && object_path_ &&
        dbus_connection_list_registered(connection_.get(), object_path_->c_str(), &children)) {
        for (char** child = children; child && *child; ++child)
            xml += std::string("<node name=\"") + *child + "\"/>\n";
        dbus_free_string_array(children);
    }
    xml += "</node>\n";
    return xml;
}

DBusHandlerResult Server::message_function(DBusConnection* connection, DBusMessage* message,
                                           void* user_data) {
    // The user data is the pointer given in register_object.
    auto* self = static_cast<Server*>(user_data);
    Message reply = self->dispatch(message);
    if (!reply) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // The connection keeps its own reference to a queued message, so reply may drop its reference
    // on return.
    dbus_connection_send(connection, reply.get(), nullptr);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// The six member names tested here all differ, so a call without an interface field can match one
// branch at most, and the order of the branches does not matter. Each branch that takes arguments
// checks the exact signature before reading them.
Message Server::dispatch(DBusMessage* message) {
    if (is_call(message, kIntrospectable, "Introspect")) {
        std::string xml = introspect();
        // The append call wants the address of a char pointer and copies the text into the
        // message, so xml only has to live until then.
        const char* text = xml.c_str();
        Message reply(dbus_message_new_method_return(message));
        dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        return reply;
    }

    if (is_call(message, kProperties, "Get")) {
        const char *interface = nullptr, *property = nullptr;
        // dbus_message_get_args alone would accept extra arguments after the two strings; the
        // signature check refuses them. Both strings belong to the message and must not be freed.
        if (!dbus_message_has_signature(message, "ss") ||
            !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                   &property, DBUS_TYPE_INVALID) ||
            std::strcmp(interface, kInterface) != 0 || std::strcmp(property, kPropertyName) != 0)
            return nullptr;
        Message reply(dbus_message_new_method_return(message));
        DBusMessageIter iter;
        dbus_message_iter_init_append(reply.get(), &iter);
        append_property_variant(&iter, mainwindow_shown());
        return reply;
    }

    if (is_call(message, kProperties, "Set")) {
        const char *interface = nullptr, *property = nullptr;
        DBusMessageIter iter;
        // The iterator's get_basic does not check types, so the signature has to be proved first:
        // after "ssv" the first two values are certain to be strings.
        if (!dbus_message_has_signature(message, "ssv") || !dbus_message_iter_init(message, &iter))
            return nullptr;
        dbus_message_iter_get_basic(&iter, &interface);
        dbus_message_iter_next(&iter);
        dbus_message_iter_get_basic(&iter, &property);
        if (std::strcmp(interface, kInterface) != 0 || std::strcmp(property, kPropertyName) != 0)
            return nullptr;
        // The window reference has no bus form: a value is accepted and changes nothing, so
        // no client can drop or replace the window this service controls.
        return Message(dbus_message_new_method_return(message));
    }

    if (is_call(message, kProperties, "GetAll")) {
        const char* interface = nullptr;
        if (!dbus_message_has_signature(message, "s") ||
            !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface,
                                   DBUS_TYPE_INVALID) ||
            std::strcmp(interface, kInterface) != 0)
            return nullptr;
        Message reply(dbus_message_new_method_return(message));
        DBusMessageIter iter, dict, entry;
        dbus_message_iter_init_append(reply.get(), &iter);
        // The contained signature is that of one element, a string-to-variant entry. An entry
        // takes no signature of its own, hence the null below, and the containers are closed
        // innermost first.
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* name = kPropertyName;
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        append_property_variant(&entry, mainwindow_shown());
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&iter, &dict);
        return reply;
    }

    const bool show = is_call(message, kInterface, "ShowMainwindow");
    if (show || is_call(message, kInterface, "QuitMainwindow")) {
        dbus_bool_t argument = FALSE;
        if (!dbus_message_has_signature(message, "b") ||
            !dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &argument,
                                   DBUS_TYPE_INVALID))
            return nullptr;
        // The action runs to its end before the reply is built, so for a show request the caller's
        // answer waits as long as wait_on_screen does. The codes -1, 0 and 2 also travel as
        // ordinary integer replies, not as bus errors: QuitMainwindow(false) is answered with 2.
        dbus_int32_t result = show ? show_mainwindow(argument) : quit_mainwindow(argument);
        Message reply(dbus_message_new_method_return(message));
        dbus_message_append_args(reply.get(), DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID);
        return reply;
    }
    return nullptr;
}

}  // namespace quorvel::src
