/* Times synchronous ShowMainwindow(true) calls to a service on the session bus.
 *
 *   bus-rtt NAME PATH COUNT
 *
 * Waits (up to 10 s) for NAME to have an owner, makes one untimed call, then COUNT timed
 * ones, each waiting for its reply. Prints the mean and the median round trip in
 * microseconds. Exit status 1 when a call fails or does not answer 1. */
#include <dbus/dbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static int cmp_double(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static int call(DBusConnection* bus, const char* name, const char* path) {
    DBusMessage* m =
        dbus_message_new_method_call(name, path, "org.fendmoor.QuorvelServer", "ShowMainwindow");
    dbus_bool_t visible = TRUE;
    dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &visible, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, m, 10000, &error);
    dbus_message_unref(m);
    if (!reply) {
        fprintf(stderr, "bus-rtt: %s\n", error.message);
        dbus_error_free(&error);
        return 0;
    }
    dbus_int32_t result = 0;
    dbus_message_get_args(reply, NULL, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    return result == 1;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: bus-rtt NAME PATH COUNT\n");
        return 2;
    }
    int count = atoi(argv[3]);
    if (count < 1) count = 1;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus) {
        fprintf(stderr, "bus-rtt: %s\n", error.message);
        return 1;
    }
    for (int i = 0; i < 1000 && !dbus_bus_name_has_owner(bus, argv[1], NULL); ++i) usleep(10000);
    if (!call(bus, argv[1], argv[2])) return 1;
    double* times = malloc(sizeof(double) * count);
    double total = 0;
    for (int i = 0; i < count; ++i) {
        double t = now_us();
        if (!call(bus, argv[1], argv[2])) return 1;
        times[i] = now_us() - t;
        total += times[i];
    }
    qsort(times, count, sizeof(double), cmp_double);
    printf("mean_us=%.1f median_us=%.1f\n", total / count, times[count / 2]);
    free(times);
    return 0;
}
