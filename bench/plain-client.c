/* The floor of a second start: a plain libdbus client that makes the call a second quorvel
 * makes of the running one and prints the same answer line.
 *
 *   plain-client [-h | -q]
 *
 * Exit status 0 when the call was answered, 1 otherwise. */
#include <dbus/dbus.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    const int hide = argc >= 2 && strcmp(argv[1], "-h") == 0;
    const int quit = !hide && argc >= 2 && strcmp(argv[1], "-q") == 0;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus) {
        fprintf(stderr, "%s\n", error.message);
        return 1;
    }
    DBusMessage* call = dbus_message_new_method_call(
        "org.fendmoor.QuorvelService", "/org/fendmoor/quorvel", "org.fendmoor.QuorvelServer",
        quit ? "QuitMainwindow" : "ShowMainwindow");
    dbus_bool_t argument = hide ? FALSE : TRUE;
    dbus_message_append_args(call, DBUS_TYPE_BOOLEAN, &argument, DBUS_TYPE_INVALID);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_USE_DEFAULT, &error);
    dbus_message_unref(call);
    dbus_int32_t result = 0;
    if (!reply ||
        !dbus_message_get_args(reply, &error, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID)) {
        fprintf(stderr, "%s\n", error.message);
        return 1;
    }
    dbus_message_unref(reply);
    fprintf(stderr, "send '%s' signal, got result: %d.\n",
            hide   ? "show_mainwindow(false)"
            : quit ? "quit_mainwindow(true)"
                   : "show_mainwindow(true)",
            result);
    return 0;
}
