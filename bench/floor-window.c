/* The least a GTK+ 2 program does to put an 800x480 window on the screen that is attached to
 * the session bus and painted: the floor that the lock screen's start and memory are compared
 * with.
 *
 *   floor-window            connect to the session bus, show the window, fill it on expose
 *   floor-window --empty    the window only, painting nothing (no expose handler, no
 *                           background of the toolkit's): the least any GTK+ 2 program that
 *                           shows a window on the bus does, the limit of a start
 *   floor-window --motion   also take button and motion events on the whole window and do
 *                           nothing with them (the floor for the cost of one motion event)
 *   floor-window --content DATADIR
 *                           the lock screen's content done plainly instead of the fill: the
 *                           two pictures as window backgrounds, the 16 cell pictures, a clock
 *                           and an empty prompt label in the lock screen's fonts (what the
 *                           toolkit itself costs for what the lock screen shows)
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

static GdkPixbuf* cell_picture;

static gboolean on_board_expose(GtkWidget* widget, GdkEventExpose* event, gpointer data) {
    (void)event;
    (void)data;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            gdk_draw_pixbuf(widget->window, NULL, cell_picture, 0, 0, 38 + 108 * column,
                            38 + 108 * row, -1, -1, GDK_RGB_DITHER_NONE, 0, 0);
    return FALSE;
}

static void set_background(GtkWidget* widget, const char* datadir, const char* name) {
    char* file = g_build_filename(datadir, name, NULL);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file, NULL);
    g_free(file);
    if (!pixbuf) return;
    GdkPixmap* pixmap = gdk_pixmap_new(widget->window, gdk_pixbuf_get_width(pixbuf),
                                       gdk_pixbuf_get_height(pixbuf), -1);
    gdk_draw_pixbuf(pixmap, NULL, pixbuf, 0, 0, 0, 0, -1, -1, GDK_RGB_DITHER_NONE, 0, 0);
    gdk_window_set_back_pixmap(widget->window, pixmap, FALSE);
    g_object_unref(pixmap);
    g_object_unref(pixbuf);
}

static GtkWidget* label_in(GtkWidget* fixed, const char* text, const char* font, int x, int y) {
    GtkWidget* label = gtk_label_new(text);
    PangoFontDescription* description = pango_font_description_from_string(font);
    gtk_widget_modify_font(label, description);
    pango_font_description_free(description);
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_fg(label, GTK_STATE_NORMAL, &white);
    gtk_fixed_put(GTK_FIXED(fixed), label, x, y);
    return label;
}

static void build_content(GtkWidget* window, const char* datadir) {
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    label_in(fixed, "12:00", "Monospace Bold 50", 55, 195);
    label_in(fixed, "", "\345\276\256\350\275\257\351\233\205\351\273\221 12", 50, 300);
    GtkWidget* board = gtk_event_box_new();
    gtk_widget_set_app_paintable(board, TRUE);
    gtk_widget_set_size_request(board, 480, 480);
    gtk_fixed_put(GTK_FIXED(fixed), board, 320, 0);
    g_signal_connect(board, "expose-event", G_CALLBACK(on_board_expose), NULL);
    gtk_widget_realize(window);
    gtk_widget_realize(board);
    set_background(window, datadir, "bk.png");
    set_background(board, datadir, "board_bk.png");
    char* file = g_build_filename(datadir, "inactive.png", NULL);
    cell_picture = gdk_pixbuf_new_from_file(file, NULL);
    g_free(file);
}

static gboolean ignore_event(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    return FALSE;
}

int main(int argc, char** argv) {
    gboolean motion = argc > 1 && strcmp(argv[1], "--motion") == 0;
    gboolean empty = argc > 1 && strcmp(argv[1], "--empty") == 0;
    const char* content = argc > 2 && strcmp(argv[1], "--content") == 0 ? argv[2] : NULL;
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
    if (content)
        build_content(window, content);
    else if (!empty)
        g_signal_connect(window, "expose-event", G_CALLBACK(on_expose), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    if (motion) {
        gtk_widget_add_events(
            window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
        g_signal_connect(window, "button-press-event", G_CALLBACK(ignore_event), NULL);
        g_signal_connect(window, "button-release-event", G_CALLBACK(ignore_event), NULL);
        g_signal_connect(window, "motion-notify-event", G_CALLBACK(ignore_event), NULL);
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
