/* A plain libdbus service that answers ShowMainwindow(b) with the integer 1 and does nothing
 * else: the floor for the lock screen's bus round trip.
 *
 *   echo-service NAME
 *
 * Owns NAME on the session bus, serves any object path, and runs until killed or the bus
 * goes away. */
#include <dbus/dbus.h>
#include <stdio.h>
#include <string.h>

static DBusHandlerResult on_message(DBusConnection* bus, DBusMessage* message, void* data) {
    (void)data;
    if (!dbus_message_is_method_call(message, "org.fendmoor.QuorvelServer", "ShowMainwindow") ||
        strcmp(dbus_message_get_signature(message), "b") != 0)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    dbus_bool_t visible = FALSE;
    dbus_message_get_args(message, NULL, DBUS_TYPE_BOOLEAN, &visible, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_message_new_method_return(message);
    dbus_int32_t result = 1;
    dbus_message_append_args(reply, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID);
    dbus_connection_send(bus, reply, NULL);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: echo-service NAME\n");
        return 2;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus) {
        fprintf(stderr, "echo-service: %s\n", error.message);
        return 1;
    }
    if (dbus_bus_request_name(bus, argv[1], DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        fprintf(stderr, "echo-service: cannot own %s\n", argv[1]);
        return 1;
    }
    dbus_connection_add_filter(bus, on_message, NULL, NULL);
    while (dbus_connection_read_write_dispatch(bus, -1)) {
    }
    return 0;
}
