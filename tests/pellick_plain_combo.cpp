// The input dialog with a combo box built the plain way, as the toolkit's text combo box makes
// it: gtk_combo_box_new_text, then each item appended. The end-to-end tests compare pellick's
// combo box dialog with this one, pixel for pixel.
//
//   pellick_plain_combo TITLE TEXT ITEM...
#include <gtk/gtk.h>

namespace {

void pack(GtkBox* box, GtkWidget* child) {
    gtk_box_pack_start(box, child, TRUE, TRUE, 0);
    gtk_widget_show(child);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 3) return 2;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* outer = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), outer);
    gtk_widget_show(outer);
    pack(GTK_BOX(outer), gtk_label_new(argv[2]));
    GtkWidget* combo = gtk_combo_box_new_text();
    for (int i = 3; i < argc; ++i) gtk_combo_box_append_text(GTK_COMBO_BOX(combo), argv[i]);
    pack(GTK_BOX(outer), combo);

    GtkWidget* buttons = gtk_hbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(outer), buttons);
    gtk_widget_show(buttons);
    GtkWidget* ok = gtk_button_new_from_stock(GTK_STOCK_OK);
    pack(GTK_BOX(buttons), ok);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_grab_default(ok);

    gtk_widget_show(window);
    gtk_main();
    return 0;
}
