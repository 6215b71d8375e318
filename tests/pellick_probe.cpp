// A toolkit module the end-to-end tests load into the real pellick (through GTK_MODULES, or as
// the text of a --gtk-module option to see whether the option reached the toolkit). It reports
// on stderr that it was loaded, and when a top-level window maps, what the window shows: its
// title, every visible label's text (and whether it was read as markup), every
// entry's text, the message box's type, and the radio buttons' group. Lines start with "probe: ".
#include <gtk/gtk.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<GtkWidget*> radios;  // of the window being reported, in widget order

// The toolkit's group of the window's radio buttons: "radio-group N" when all N are in one group,
// the one list every member holds, newest member first as joining one by one makes it;
// "radio-group broken" otherwise.
void report_radio_group() {
    if (radios.empty()) return;
    GSList* group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radios.front()));
    bool whole = g_slist_length(group) == radios.size();
    GSList* member = group;
    for (auto radio = radios.rbegin(); whole && radio != radios.rend(); ++radio) {
        whole = member && member->data == *radio &&
                gtk_radio_button_get_group(GTK_RADIO_BUTTON(*radio)) == group;
        member = member ? member->next : nullptr;
    }
    if (whole)
        std::fprintf(stderr, "probe: radio-group %zu\n", radios.size());
    else
        std::fprintf(stderr, "probe: radio-group broken\n");
}

void report(GtkWidget* widget) {
    if (!gtk_widget_get_visible(widget)) return;
    if (GTK_IS_RADIO_BUTTON(widget)) radios.push_back(widget);
    if (GTK_IS_MESSAGE_DIALOG(widget)) {
        GtkMessageType type = GTK_MESSAGE_INFO;
        g_object_get(widget, "message-type", &type, nullptr);
        std::fprintf(stderr, "probe: message-type %d\n", static_cast<int>(type));
    }
    if (GTK_IS_LABEL(widget))
        std::fprintf(stderr, "probe: label%s %s\n",
                     gtk_label_get_use_markup(GTK_LABEL(widget)) ? " markup" : "",
                     gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_ENTRY(widget))
        std::fprintf(stderr, "probe: entry %s\n", gtk_entry_get_text(GTK_ENTRY(widget)));
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { report(child); }, nullptr);
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_WINDOW(object)) return TRUE;
    GtkWindow* window = GTK_WINDOW(object);
    std::fprintf(stderr, "probe: window %s\n",
                 gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
    radios.clear();
    report(GTK_WIDGET(window));
    report_radio_group();
    std::fprintf(stderr, "probe: end\n");
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    std::fprintf(stderr, "probe: loaded\n");
    g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once the class does
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr,
                               nullptr);
}
