/* The least a program does to ask the running lock screen to show, hide or quit: one call on
 * the session bus through plain libdbus, no toolkit, no main loop. The floor for a second start
 * (quorvel, quorvel -h, quorvel -q), which makes the same call.
 *
 *   bus-call show|hide|quit
 *
 * Prints the call and its answer on standard error, as the second start does; exit status 1
 * when there is no bus or the call fails. */
#include <dbus/dbus.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "show";
    const int quit = strcmp(what, "quit") == 0;
    dbus_bool_t argument = strcmp(what, "hide") != 0;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        fprintf(stderr, "bus-call: %s\n", error.message);
        return 1;
    }
    DBusMessage* call = dbus_message_new_method_call(
        "org.fendmoor.QuorvelService", "/org/fendmoor/quorvel", "org.fendmoor.QuorvelServer",
        quit ? "QuitMainwindow" : "ShowMainwindow");
    dbus_message_append_args(call, DBUS_TYPE_BOOLEAN, &argument, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 25000, &error);
    dbus_message_unref(call);
    dbus_int32_t result = 0;
    if (!reply ||
        !dbus_message_get_args(reply, &error, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID)) {
        fprintf(stderr, "bus-call: %s\n", error.message);
        return 1;
    }
    fprintf(stderr, "%s(%s): %d\n", quit ? "quit_mainwindow" : "show_mainwindow",
            argument ? "true" : "false", (int)result);
    dbus_message_unref(reply);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return 0;
}
