/* The least a GTK+ 2 program does to put an 800x480 window on the screen that is attached to
 * the session bus and painted: the floor that the lock screen's start and memory are compared
 * with.
 *
 *   floor-window            connect to the session bus, show the window, fill it on expose
 *   floor-window --motion   also take button and motion events on the whole window and do
 *                           nothing with them (the floor for the cost of one motion event)
 *
 * It fills the window with the colour of an inactive cell's centre, so the probe can wait for
 * the same pixel colour as on the lock screen's board. */
#include <dbus/dbus-glib-lowlevel.h>
#include <dbus/dbus.h>
#include <gtk/gtk.h>
#include <string.h>

static gboolean on_expose(GtkWidget* widget, GdkEventExpose* event, gpointer data) {
    (void)data;
    static GdkGC* gc;
    if (!gc) {
        GdkColor colour = {0, 0x8787, 0x9696, 0xabab};
        gc = gdk_gc_new(widget->window);
        gdk_gc_set_rgb_fg_color(gc, &colour);
    }
    gdk_draw_rectangle(widget->window, gc, TRUE, event->area.x, event->area.y, event->area.width,
                       event->area.height);
    return TRUE;
}

static gboolean ignore_event(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    return FALSE;
}

int main(int argc, char** argv) {
    gboolean motion = argc > 1 && strcmp(argv[1], "--motion") == 0;
    gtk_init(&argc, &argv);

    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (bus) {
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        dbus_connection_setup_with_g_main(bus, NULL);
    } else {
        dbus_error_free(&error);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 480);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "expose-event", G_CALLBACK(on_expose), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    if (motion) {
        gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                          GDK_POINTER_MOTION_MASK);
        g_signal_connect(window, "button-press-event", G_CALLBACK(ignore_event), NULL);
        g_signal_connect(window, "button-release-event", G_CALLBACK(ignore_event), NULL);
        g_signal_connect(window, "motion-notify-event", G_CALLBACK(ignore_event), NULL);
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
