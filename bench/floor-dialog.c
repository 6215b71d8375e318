/* The least a GTK+ 2 program does to ask with a message box: the floor for the dialog tool.
 *
 *   floor-dialog TITLE TEXT
 *
 * An information box with an OK button, run modally; prints nothing. */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* dialog = gtk_message_dialog_new(NULL, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", argc > 2 ? argv[2] : "");
    gtk_window_set_title(GTK_WINDOW(dialog), argc > 1 ? argv[1] : "");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return 0;
}
