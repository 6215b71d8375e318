// pellick: asks the user one question through a single dialog and prints the answer.
//
//   pellick [TOOLKIT-OPTION...] KIND TITLE TEXT [VALUE...]
//   pellick --help | --version
//
// A shell script reads the answer from standard output. Only the words before KIND reach the
// toolkit's option parser; KIND and every word after it are the dialog's data and are used
// exactly as given. A word is a toolkit option when it begins with "-"; the two-word forms of
// the toolkit's options that take a value ("--display :1", "--name x", ...) take the next word
// with them. The first other word is KIND.
//
// A missing argument reads as an empty one: an empty text, 0 for a number, and for the message
// box the "info" type and no buttons (the empty word is neither a name nor a number).
#include <fcntl.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The dialog's data: KIND at position 1, then title, text and the kind's values, as the
// script wrote them. Words past the end read as "", so no kind can run off the vector.
class Words {
public:
    Words(char** argv, int kind, int argc) : words_(argv + kind, argv + argc) {}
    const char* at(int position) const {
        int index = position - 1;
        return index >= 0 && index < count() ? words_[index].c_str() : "";
    }
    // How many positions are present, counting the program name at 0 as the script sees it.
    int argc() const { return count() + 1; }

private:
    int count() const { return static_cast<int>(words_.size()); }
    std::vector<std::string> words_;
};

// ---- answers ---------------------------------------------------------------------------------

// An answer that did not reach the script (standard output closed, a full disk, a reader that
// has gone: the toolkit ignores SIGPIPE, so the write fails with EPIPE) must not end with the
// status of an answer or of a close; the exit status says it failed.
bool output_lost = false;
// Standard output was closed when the program started: its descriptor then holds /dev/null, so
// that the display connection cannot take it, and nothing written there reaches anybody.
bool output_closed = false;

// Writes text to standard output and flushes it; a failure is told once on stderr.
void write_out(const char* text) {
    int error = EBADF;
    bool written = !output_closed;
    if (written) {
        errno = 0;
        written = std::fputs(text, stdout) != EOF && std::fflush(stdout) != EOF;
        error = errno != 0 ? errno : EIO;
    }
    if (written) return;
    if (!output_lost) std::fprintf(stderr, "pellick: write error: %s\n", std::strerror(error));
    output_lost = true;
}

// Every answer is one line, which a script reads with one read: a line break inside an item, a
// label or the entry's text (a line feed or a carriage return) is printed as a space. Flushed at
// once: a script may read the answer (or the combo box's item count) while the program still
// runs, and stdout into a pipe is fully buffered.
void print_answer(const char* text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    line += '\n';
    write_out(line.c_str());
}

// ---- numbers ---------------------------------------------------------------------------------
// The toolkit sets the user's locale, in which "0.5" may not be a number; a script writes and
// reads numbers in the C format whatever the user's locale is.

// The leading decimal integer of text ("  -12abc" is -12, "abc" is 0).
int read_integer(const char* text) {
    gint64 value = g_ascii_strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<gint64>(value, INT_MIN, INT_MAX));
}

// The longest leading decimal number of text: white space, optional sign, digits with an optional
// fraction, optional exponent. Anything else (also hexadecimal, "inf", "nan") reads as 0.
double read_number(const char* text) {
    const char* p = text;
    // The white space the integer reading skips too: GLib's test leaves out the vertical tab.
    while (g_ascii_isspace(*p) || *p == '\v') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (g_ascii_isdigit(*p)) ++p;
    bool any_digit = p > digits;
    if (*p == '.') {
        const char* fraction = ++p;
        while (g_ascii_isdigit(*p)) ++p;
        any_digit = any_digit || p > fraction;
    }
    if (!any_digit) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (g_ascii_isdigit(*exponent)) {
            p = exponent;
            while (g_ascii_isdigit(*p)) ++p;
        }
    }
    std::string number(start, p);
    return g_ascii_strtod(number.c_str(), nullptr);
}

// value with "%f" in the C format; big enough for the largest double written out in full.
void print_number(double value) {
    char text[G_ASCII_DTOSTR_BUF_SIZE + DBL_MAX_10_EXP + 8];
    g_ascii_formatd(text, sizeof text, "%f", value);
    print_answer(text);
}

// ---- fitting the screen ------------------------------------------------------------------------
// Nothing a script gives may make a dialog larger than the screen: its buttons would be out of
// a touch user's reach, and a window manager's frame around a window wider or taller than
// 32,767 pixels cannot be made, which ended the program. What fits is left as it is.

// Room a window manager's title bar and borders take around a dialog.
constexpr int window_frame = 48;

// The room a dialog has on the screen it shows on: the middle monitor, less a window manager's
// frame.
GdkRectangle room_on_screen(GtkWidget* window) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(
        screen,
        gdk_screen_get_monitor_at_point(screen, gdk_screen_get_width(screen) / 2,
                                        gdk_screen_get_height(screen) / 2),
        &monitor);
    monitor.width -= window_frame;
    monitor.height -= window_frame;
    return monitor;
}

GtkRequisition size_of(GtkWidget* widget) {
    GtkRequisition size;
    gtk_widget_size_request(widget, &size);
    return size;
}

// A text that makes its dialog too wide is wrapped the way the message box wraps its text, at
// a width the toolkit finds balanced (at most half the screen), its words broken where one is
// longer than a line. The text itself is unchanged, and never read as markup.
void wrap_text(GtkWidget* label) {
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
}

// A scrolled area that holds child as it is, as large as the child until a size is asked of it.
GtkWidget* scrolled_area(GtkWidget* child) {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_NEVER);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), child);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scrolled))),
                                 GTK_SHADOW_NONE);
    return scrolled;
}

// A text taller than its share of the screen goes into a scrolled area of that height, in the
// text's place in its box. The area's scroll bar must not make the dialog too wide in turn.
void scroll_text(GtkWidget* label, int height, int room_width) {
    GtkWidget* box = gtk_widget_get_parent(label);
    gboolean expand = FALSE, fill = FALSE;
    guint padding = 0;
    GtkPackType pack_type = GTK_PACK_START;
    gtk_box_query_child_packing(GTK_BOX(box), label, &expand, &fill, &padding, &pack_type);
    int position = 0;
    gtk_container_child_get(GTK_CONTAINER(box), label, "position", &position, nullptr);
    g_object_ref(label);
    gtk_container_remove(GTK_CONTAINER(box), label);
    GtkWidget* scrolled = scrolled_area(label);
    g_object_unref(label);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_box_pack_start(GTK_BOX(box), scrolled, expand, fill, padding);
    gtk_box_set_child_packing(GTK_BOX(box), scrolled, expand, fill, padding, pack_type);
    gtk_box_reorder_child(GTK_BOX(box), scrolled, position);
    gtk_widget_set_size_request(scrolled, -1, std::max(1, height));
    gtk_widget_show(scrolled);
    if (size_of(scrolled).width > room_width) wrap_text(label);
}

// The text and a list share the height the rest of the dialog leaves them: one that needs at
// most half keeps its height and leaves the rest to the other, else each gets half.
struct Heights {
    int text, list;
};
Heights share_height(int room, int text, int list) {
    if (text + list <= room) return {text, list};
    int half = room / 2;
    if (text <= half) return {text, std::max(1, room - text)};
    if (list <= half) return {std::max(1, room - list), list};
    return {std::max(1, half), std::max(1, room - half)};
}

// ---- message box -------------------------------------------------------------------------------

struct Name {
    const char* name;
    const char* short_name;
    int code;
};

const Name message_types[] = {
    {"GTK_MESSAGE_INFO", "info", GTK_MESSAGE_INFO},
    {"GTK_MESSAGE_WARNING", "warning", GTK_MESSAGE_WARNING},
    {"GTK_MESSAGE_QUESTION", "question", GTK_MESSAGE_QUESTION},
    {"GTK_MESSAGE_ERROR", "error", GTK_MESSAGE_ERROR},
    {"GTK_MESSAGE_OTHER", "other", GTK_MESSAGE_OTHER},
};

const Name buttons_types[] = {
    {"GTK_BUTTONS_NONE", "none", GTK_BUTTONS_NONE},
    {"GTK_BUTTONS_OK", "ok", GTK_BUTTONS_OK},
    {"GTK_BUTTONS_CLOSE", "close", GTK_BUTTONS_CLOSE},
    {"GTK_BUTTONS_CANCEL", "cancel", GTK_BUTTONS_CANCEL},
    {"GTK_BUTTONS_YES_NO", "yes-no", GTK_BUTTONS_YES_NO},
    {"GTK_BUTTONS_OK_CANCEL", "ok-cancel", GTK_BUTTONS_OK_CANCEL},
};

template <size_t N>
int lookup(const Name (&table)[N], const char* name) {
    for (const Name& row : table)
        if (std::strcmp(name, row.name) == 0 || std::strcmp(name, row.short_name) == 0)
            return row.code;
    return read_integer(name);
}

int get_messagetype(const char* name) { return lookup(message_types, name); }

int get_buttonstype(const char* name) { return lookup(buttons_types, name); }

const char* get_responsetype(int code) {
    switch (code) {
        case GTK_RESPONSE_NO:
            return "no";
        case GTK_RESPONSE_YES:
            return "yes";
        case GTK_RESPONSE_CLOSE:
            return "close";
        case GTK_RESPONSE_CANCEL:
            return "cancel";
        case GTK_RESPONSE_OK:
            return "ok";
        case GTK_RESPONSE_NONE:
            return "none";
        default: {
            static char decimal[16];
            std::snprintf(decimal, sizeof decimal, "%d", code);
            return decimal;
        }
    }
}

// The box wraps its text already, but only between words; a word longer than a line (a path, a
// long number) made the box as wide as the word.
void fit_message_to_screen(GtkWidget* dialog) {
    GList* texts = gtk_container_get_children(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
    GtkWidget* label = texts ? GTK_WIDGET(texts->data) : nullptr;  // the primary text
    g_list_free(texts);
    if (!label) return;
    GdkRectangle room = room_on_screen(dialog);
    if (size_of(dialog).width > room.width) wrap_text(label);
    int whole = size_of(dialog).height;
    int text = size_of(label).height;
    if (whole > room.height) scroll_text(label, room.height - (whole - text), room.width);
}

int showmessagebox(const char* title, const char* message, const char* type_name,
                   const char* buttons_name) {
    // "%s": the message is the script's text, never a format or markup.
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, static_cast<GtkMessageType>(get_messagetype(type_name)),
        static_cast<GtkButtonsType>(get_buttonstype(buttons_name)), "%s", message);
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    fit_message_to_screen(dialog);
    // The run returns early when another client destroyed the box's window; the toolkit has
    // then taken the dialog down and dropped its references, so ours keeps it alive until it
    // is known whether it still has to be destroyed.
    g_object_ref(dialog);
    bool destroyed = false;
    g_signal_connect_swapped(dialog, "destroy", G_CALLBACK(+[](bool* flag) { *flag = true; }),
                             &destroyed);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    print_answer(get_responsetype(response));
    if (!destroyed) gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    return 0;
}

// The kinds a script may name that show nothing.
int showpopupmessage(const char* /*title*/, const char* /*message*/) { return 0; }
int showcolorselection(const char* /*title*/, const char* /*text*/, int /*red*/, int /*green*/,
                       int /*blue*/) {
    return 0;
}
int showfileselection(const char* /*title*/, const char* /*text*/, const char* /*file*/) {
    return 0;
}
int showcalendar(const char* /*title*/, const char* /*text*/, int /*year*/, int /*month*/,
                 int /*day*/) {
    return 0;
}

// ---- input dialogs -----------------------------------------------------------------------------

gboolean on_delete_event(GtkWidget* window, GdkEvent* /*event*/, gpointer /*data*/) {
    gtk_widget_destroy(window);
    return TRUE;
}

// Escape closes an input dialog just as the window manager's close does, through the same
// delete event (as the message box does it), so nothing is printed; on a device without a
// window manager it is the only way out that is not an answer. It runs after the focused widget
// and the window's key bindings had the key, so an input method's composition or an open popup
// still takes its Escape first.
gboolean close_on_escape(GtkWidget* window, GdkEventKey* key, gpointer /*data*/) {
    if (key->keyval != GDK_KEY_Escape || (key->state & gtk_accelerator_get_default_mod_mask()) != 0)
        return FALSE;
    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    close->any.send_event = TRUE;
    gtk_main_do_event(close);
    gdk_event_free(close);
    return TRUE;
}

void pack(GtkBox* box, GtkWidget* child) {
    gtk_box_pack_start(box, child, TRUE, TRUE, 0);
    gtk_widget_show(child);
}

void add(GtkContainer* container, GtkWidget* child) {
    gtk_container_add(container, child);
    gtk_widget_show(child);
}

// A list sits in a scrolled area that scrolls only when the list is taller or wider than the
// screen allows, so that the text and OK always stay on the screen; until then it is just as
// large as the list. Measured once the frame is built, when the text's and OK's sizes are known.
GtkWidget* list_area(GtkWidget* list) {
    GtkWidget* scrolled = scrolled_area(list);
    // Moving the keyboard focus through the list scrolls the focused item into view.
    gtk_container_set_focus_vadjustment(
        GTK_CONTAINER(list), gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)));
    gtk_container_set_focus_hadjustment(
        GTK_CONTAINER(list), gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scrolled)));
    return scrolled;
}

// The text is wrapped when too wide; then the text and the list (if any) scroll when the dialog
// is too tall, each in the height that its share leaves it.
void fit_to_screen(GtkWidget* window, GtkWidget* label, GtkWidget* list) {
    GdkRectangle room = room_on_screen(window);
    if (size_of(label).width > room.width) wrap_text(label);
    GtkRequisition whole = size_of(window), text = size_of(label), part{0, 0};
    if (list) part = size_of(list);
    Heights share = share_height(room.height - (whole.height - text.height - part.height),
                                 text.height, part.height);
    if (list) {
        bool too_wide = part.width > room.width;
        bool too_tall = share.list < part.height;
        if (too_wide || too_tall) {
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list),
                                           too_wide ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                           too_tall ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
            gtk_widget_set_size_request(list, too_wide ? room.width : -1,
                                        too_tall ? share.list : -1);
        }
    }
    if (share.text < text.height) scroll_text(label, share.text, room.width);
}

// The frame every input dialog shares: title, text label, the kind's input area, OK. Closing the
// window ends the main loop with nothing printed; OK calls on_ok with the input widget. A list
// gets a scrolled area; placed is called once the input widget is in the window, before it shows.
void run_input_dialog(const char* title, const char* text, GtkWidget* input, GCallback on_ok,
                      bool list = false, const std::function<void()>& placed = {}) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "delete_event", G_CALLBACK(on_delete_event), nullptr);
    g_signal_connect_after(window, "key-press-event", G_CALLBACK(close_on_escape), nullptr);

    GtkWidget* outer = gtk_vbox_new(FALSE, 0);
    add(GTK_CONTAINER(window), outer);
    GtkWidget* label = gtk_label_new(text);
    pack(GTK_BOX(outer), label);
    GtkWidget* scrolled = list ? list_area(input) : nullptr;
    pack(GTK_BOX(outer), list ? scrolled : input);
    if (list) gtk_widget_show(input);

    GtkWidget* buttons = gtk_hbox_new(FALSE, 0);
    add(GTK_CONTAINER(outer), buttons);
    GtkWidget* ok = gtk_button_new_from_stock(GTK_STOCK_OK);
    pack(GTK_BOX(buttons), ok);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_grab_default(ok);
    g_signal_connect(ok, "clicked", on_ok, input);

    if (placed) placed();
    fit_to_screen(window, label, scrolled);
    gtk_widget_show(window);
    gtk_main();
}

void showentry_okbutton_clicked(GtkButton* /*button*/, GtkEntry* entry) {
    print_answer(gtk_entry_get_text(entry));
    gtk_main_quit();
}

int showentry(const char* title, const char* text, const char* initial) {
    // The entry does not activate the default button: Enter while typing is not an answer.
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), initial);
    run_input_dialog(title, text, entry, G_CALLBACK(showentry_okbutton_clicked));
    return 0;
}

// OK with no item chosen prints nothing, like the check boxes with none checked: a script can
// tell that from every item, the empty item included (which prints an empty line).
void showcombobox_okbutton_clicked(GtkButton* /*button*/, GtkComboBox* combo) {
    gchar* item = gtk_combo_box_get_active_text(combo);
    if (item) print_answer(item);
    g_free(item);
    gtk_main_quit();
}

// Lists longer than this are long: check boxes and radio buttons are packed in groups of this
// many, and the combo box pops up a scrolled list instead of a menu.
constexpr int long_list = 64;

// An item wider than the screen would make the dialog as wide as the item, its OK button off the
// screen (a 100 kB item made it 32,767 pixels wide). The combo box is then as wide as the screen
// allows and shows such an item cut short with an ellipsis, in the popup too; the answer is
// still the whole item.
void fit_items_to_screen(GtkWidget* combo) {
    int room = room_on_screen(combo).width;
    GtkRequisition size;
    gtk_widget_size_request(combo, &size);
    if (size.width <= room) return;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    for (GList* cell = cells; cell; cell = cell->next)
        g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    g_list_free(cells);
    gtk_widget_set_size_request(combo, room, -1);
}

int showcombobox(const char* title, const char* text, int count, const char* const* items) {
    if (count <= long_list) {
        // The toolkit's own text combo box, built the plain way, as it looks to the user.
        GtkWidget* combo = gtk_combo_box_new_text();
        for (int i = 0; i < count; ++i) gtk_combo_box_append_text(GTK_COMBO_BOX(combo), items[i]);
        run_input_dialog(title, text, combo, G_CALLBACK(showcombobox_okbutton_clicked), false,
                         [&] { fit_items_to_screen(combo); });
        return 0;
    }
    // A long list: the text combo box's own model and cell, the model filled before the combo
    // box sees it, since each row added to an attached model updates the row reference of every
    // item of the popup built so far, which made a long list quadratic.
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int i = 0; i < count; ++i)
        gtk_list_store_insert_with_values(store, nullptr, i, 0, items[i], -1);
    GtkWidget* combo = gtk_combo_box_new();
    // A menu gives every item an input window, which the toolkit compares with all its siblings
    // whenever one moves: a menu of 10,000 items took 8 s to pop up. A long list pops up as a
    // scrolled list; the combo box takes that style once it is in the window, so the model comes
    // after that, and no menu is built for it first. (This makes it 5 px narrower than the
    // plain text combo box, which is why a short list is built the plain way.)
    gtk_rc_parse_string(
        "style \"pellick-long-list\" { GtkComboBox::appears-as-list = 1 }\n"
        "widget \"*.pellick-long-list\" style \"pellick-long-list\"\n");
    gtk_widget_set_name(combo, "pellick-long-list");
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), cell, TRUE);
    gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(combo), cell, "text", 0, nullptr);
    run_input_dialog(title, text, combo, G_CALLBACK(showcombobox_okbutton_clicked), false, [&] {
        gtk_widget_ensure_style(combo);
        gtk_combo_box_set_model(GTK_COMBO_BOX(combo), GTK_TREE_MODEL(store));
        g_object_unref(store);
        fit_items_to_screen(combo);
    });
    return 0;
}

// The check boxes or radio buttons of the inner box in box order, also when a long list is
// packed in groups.
void collect_items(GtkWidget* widget, std::vector<GtkWidget*>& items) {
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
        items.push_back(widget);
        return;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
        collect_items(GTK_WIDGET(child->data), items);
    g_list_free(children);
}

// One handler for check boxes and radio buttons: the active labels in box order, joined by "|".
void print_active_labels(GtkButton* /*button*/, GtkBox* box) {
    std::vector<GtkWidget*> items;
    collect_items(GTK_WIDGET(box), items);
    std::string answer;
    bool any = false;
    for (GtkWidget* item : items) {
        if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(item))) continue;
        if (any) answer += '|';
        answer += gtk_button_get_label(GTK_BUTTON(item));
        any = true;
    }
    if (any) print_answer(answer.c_str());
    gtk_main_quit();
}

void showcheckbox_okbutton_clicked(GtkButton* button, GtkBox* box) {
    print_active_labels(button, box);
}

void showradiobutton_okbutton_clicked(GtkButton* button, GtkBox* box) {
    print_active_labels(button, box);
}

// Every check box and radio button has an input window of its own, and the toolkit compares a
// moved window with each of its siblings, so laying out n buttons that share one parent window
// costs n * n. A long list is therefore packed in groups, each group with a window of its own
// (drawn like the dialog's background); a short one goes straight into the box.
constexpr int items_per_group = long_list;

template <typename Make>
GtkWidget* item_box(int count, const char* const* labels, Make make) {
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    GtkWidget* group = box;
    for (int i = 0; i < count; ++i) {
        if (count > items_per_group && i % items_per_group == 0) {
            GtkWidget* frame = gtk_event_box_new();
            pack(GTK_BOX(box), frame);
            group = gtk_vbox_new(FALSE, 0);
            add(GTK_CONTAINER(frame), group);
        }
        pack(GTK_BOX(group), make(labels[i]));
    }
    return box;
}

int showcheckbox(const char* title, const char* text, int count, const char* const* labels) {
    GtkWidget* box = item_box(count, labels, gtk_check_button_new_with_label);
    run_input_dialog(title, text, box, G_CALLBACK(showcheckbox_okbutton_clicked), true);
    return 0;
}

struct RadioList {
    std::vector<GtkWidget*> buttons;
};

// The keyboard focus in a group of radio buttons, as the toolkit moves it in a column of them:
// arriving from another widget it lands on the selected button; the arrow keys select the
// previous (Up, Left) or next (Down, Right) button in list order, wrapping at the ends. The
// toolkit's own handler walks the whole group for each button it asks on the way in, so a Tab
// past a list cost n * n (5 s for 30,000 buttons), and for an arrow key it sorts the whole group
// by position on the screen, which loses its way across the groups of a long list.
gboolean focus_radio(GtkWidget* radio, GtkDirectionType direction, RadioList* list) {
    if (!gtk_widget_is_focus(radio)) {
        // One button of the group is always selected.
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio))) {
            gtk_widget_grab_focus(radio);
            return TRUE;
        }
        g_signal_stop_emission_by_name(radio, "focus");
        return FALSE;
    }
    long step = 0;
    if (direction == GTK_DIR_UP || direction == GTK_DIR_LEFT) step = -1;
    if (direction == GTK_DIR_DOWN || direction == GTK_DIR_RIGHT) step = 1;
    if (step == 0) return FALSE;  // Tab leaves the group
    auto& buttons = list->buttons;
    auto at = std::find(buttons.begin(), buttons.end(), radio) - buttons.begin();
    auto count = static_cast<long>(buttons.size());
    GtkWidget* next = buttons[(at + step + count) % count];
    gtk_widget_grab_focus(next);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(next), TRUE);
    return TRUE;
}

// The toolkit joins a button to a group by walking the whole group twice (to see that the button
// is not in it yet, and to point every member at the new head of the list), and every way it
// offers to form a group is such a join, so n buttons cost n * n: 100,000 took minutes. The
// group is a list of its members, newest first, held in each member's group field (open in this
// toolkit's headers); it is formed here in one pass as the same list those joins would have
// made. Each button comes from the toolkit as a group of its own, selected, holding the one cell
// of its list, and the cells are linked. The toolkit then deselects all but the first button
// itself, each in one step: it looks for another selected member from the head, and the newest
// member stays selected until it is deselected last.
void form_group(const std::vector<GtkWidget*>& buttons) {
    GSList* group = nullptr;
    for (GtkWidget* button : buttons) {
        GSList* own = GTK_RADIO_BUTTON(button)->group;
        own->next = group;
        group = own;
    }
    guint changed = g_signal_lookup("group-changed", GTK_TYPE_RADIO_BUTTON);
    for (GtkWidget* button : buttons) {
        GTK_RADIO_BUTTON(button)->group = group;
        g_signal_emit(button, changed, 0);
    }
    for (size_t i = 1; i < buttons.size(); ++i)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[i]), FALSE);
}

// Destroying a button takes it out of its group with the same walks, so closing the window would
// cost n * n again. The list box goes before its buttons; the group is dissolved first.
void dissolve_group(GtkWidget* /*box*/, RadioList* list) {
    if (list->buttons.empty()) return;
    GSList* group = GTK_RADIO_BUTTON(list->buttons[0])->group;
    for (GtkWidget* button : list->buttons) GTK_RADIO_BUTTON(button)->group = nullptr;
    g_slist_free(group);
}

int showradiobutton(const char* title, const char* text, int count, const char* const* labels) {
    RadioList list;
    list.buttons.reserve(static_cast<size_t>(count));
    GtkWidget* box = item_box(count, labels, [&](const char* label) {
        GtkWidget* radio = gtk_radio_button_new_with_label(nullptr, label);
        g_signal_connect(radio, "focus", G_CALLBACK(focus_radio), &list);
        list.buttons.push_back(radio);
        return radio;
    });
    form_group(list.buttons);
    g_signal_connect(box, "destroy", G_CALLBACK(dissolve_group), &list);
    run_input_dialog(title, text, box, G_CALLBACK(showradiobutton_okbutton_clicked), true);
    return 0;
}

// A number the user typed but did not commit with Enter is the answer the user sees.
void showspinbutton_okbutton_clicked(GtkButton* /*button*/, GtkSpinButton* spin) {
    gtk_spin_button_update(spin);
    print_number(gtk_spin_button_get_value(spin));
    gtk_main_quit();
}

// The toolkit reads the shown text back whenever the spin button loses the focus, which rounds
// a value to the shown decimals (2.5 with a step of 1 would become 2) though nobody touched it.
// Text that is still what the toolkit wrote for the value keeps the exact value.
gint keep_untouched_value(GtkSpinButton* spin, gdouble* value, gpointer /*data*/) {
    gchar* shown =
        g_strdup_printf("%0.*f", gtk_spin_button_get_digits(spin), gtk_spin_button_get_value(spin));
    bool untouched = std::strcmp(shown, gtk_entry_get_text(GTK_ENTRY(spin))) == 0;
    g_free(shown);
    if (!untouched) return FALSE;  // the toolkit reads what the user typed
    *value = gtk_spin_button_get_value(spin);
    return TRUE;
}

// Shown decimals follow from the step, as the toolkit's range constructor does it; built by hand
// because that constructor refuses (and returns no widget for) a zero step or an empty range.
int spin_digits(double step) {
    double size = std::fabs(step);
    if (size >= 1.0 || size == 0.0) return 0;
    return std::min(20, std::abs(static_cast<int>(std::floor(std::log10(size)))));
}

int showspinbutton(const char* title, const char* text, double minimum, double maximum, double step,
                   double value) {
    GtkObject* range = gtk_adjustment_new(minimum, minimum, maximum, step, 10 * step, 0);
    GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(range), step, spin_digits(step));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    g_signal_connect(spin, "input", G_CALLBACK(keep_untouched_value), nullptr);
    run_input_dialog(title, text, spin, G_CALLBACK(showspinbutton_okbutton_clicked));
    return 0;
}

// ---- command line ------------------------------------------------------------------------------

// The toolkit's options that take a value and may give it as the next word.
bool takes_next_word(const char* option) {
    static const char* const options[] = {"--display",      "--screen",     "--name",
                                          "--class",        "--gtk-module", "--gtk-debug",
                                          "--gtk-no-debug", "--gdk-debug",  "--gdk-no-debug"};
    for (const char* o : options)
        if (std::strcmp(option, o) == 0) return true;
    return false;
}

const char usage_line[] = "Usage: pellick [TOOLKIT-OPTION...] KIND TITLE TEXT [VALUE...]";

void print_help() {
    std::printf(
        "%s\n"
        "Asks the user one question through a dialog and prints the answer on standard output.\n"
        "\n"
        "Kinds:\n"
        "  showmessagebox TITLE TEXT TYPE BUTTONS\n"
        "      message box; TYPE is info, warning, question, error or other, BUTTONS is none,\n"
        "      ok, close, cancel, yes-no or ok-cancel; prints yes, no, ok, cancel, close, none\n"
        "      or the number of another response (-4: closed through the window manager)\n"
        "  showentry TITLE TEXT INITIAL        text entry; prints its text\n"
        "  showcombobox TITLE TEXT ITEM...     combo box; prints the item count at once, then\n"
        "                                      the chosen item\n"
        "  showcheckbox TITLE TEXT LABEL...    check boxes; prints the checked labels joined by |\n"
        "  showradiobutton TITLE TEXT LABEL... radio buttons; prints the selected label\n"
        "  showspinbutton TITLE TEXT MINIMUM MAXIMUM STEP VALUE\n"
        "                                      spin button; prints the value, e.g. 5.000000\n"
        "  showpopupmessage, showcolorselection, showfileselection, showcalendar\n"
        "                                      accepted; show and print nothing\n"
        "Escape closes a dialog as the window manager's close does: an input dialog closed\n"
        "without OK prints nothing, a message box prints -4. Each answer is one line: a line\n"
        "break in an item, a label or the entry's text is printed as a space.\n"
        "\n"
        "Options, before KIND only (after it every word is data):\n"
        "  --help             print this help and exit\n"
        "  --version          print the version and exit\n"
        "  --display DISPLAY, --screen N, --name NAME, --class CLASS, --sync,\n"
        "  --gtk-module MODULE and the toolkit's debug options\n"
        "\n"
        "Exit status: 0 once a kind is given, whatever the user did; 1 when no display could\n"
        "be opened or the answer could not be written; 255 without a kind (on a display).\n"
        "The manual: pellick(1).\n",
        usage_line);
}

// Index of KIND in argv, or argc when there is none.
int find_kind(int argc, char** argv) {
    int i = 1;
    while (i < argc && argv[i][0] == '-') i += takes_next_word(argv[i]) ? 2 : 1;
    return std::min(i, argc);
}

// Another client may destroy the dialog's window at any moment (a window manager's kill of the
// window). Requests already on their way to the server then fail for the vanished window or
// drawable, and the toolkit's handler would end the program for them; the toolkit takes the
// widgets down itself when the server's notice of the destruction arrives.
XErrorHandler toolkit_x_error = nullptr;
int render_error_base = -1;

int on_x_error(Display* display, XErrorEvent* error) {
    switch (error->error_code) {
        case BadWindow:
        case BadDrawable:
        case BadPixmap:  // made for the vanished window
        case BadGC:      // made for it, or never made since the window had gone
            return 0;
        default:
            // The drawing of the toolkit's widgets goes through render pictures of the window.
            if (render_error_base >= 0 && error->error_code == render_error_base + BadPicture)
                return 0;
            return toolkit_x_error ? toolkit_x_error(display, error) : 0;
    }
}

void survive_vanished_windows() {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // The toolkit has asked for the extension already, so this is answered without a request.
    int event_base = 0;
    if (!XRenderQueryExtension(display, &event_base, &render_error_base)) render_error_base = -1;
    toolkit_x_error = XSetErrorHandler(on_x_error);
}

// A file descriptor the toolkit opens (the display connection) must not land on 0, 1 or 2
// when the caller closed one of them: answers and warnings would be written into it.
void open_standard_files() {
    output_closed = fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF;
    int fd;
    do fd = open("/dev/null", O_RDWR);
    while (fd >= 0 && fd <= 2);
    if (fd > 2) close(fd);
}

int dispatch(const Words& w) {
    const char* kind = w.at(1);
    const char* title = w.at(2);
    const char* text = w.at(3);
    int item_count = std::max(0, w.argc() - 4);
    std::vector<const char*> items;
    for (int i = 0; i < item_count; ++i) items.push_back(w.at(4 + i));

    if (std::strcmp(kind, "showmessagebox") == 0)
        return showmessagebox(title, text, w.at(4), w.at(5));
    if (std::strcmp(kind, "showentry") == 0) return showentry(title, text, w.at(4));
    if (std::strcmp(kind, "showpopupmessage") == 0) return showpopupmessage(title, text);
    if (std::strcmp(kind, "showcombobox") == 0) {
        write_out((std::to_string(item_count) + "\n").c_str());
        return showcombobox(title, text, item_count, items.data());
    }
    if (std::strcmp(kind, "showcheckbox") == 0)
        return showcheckbox(title, text, item_count, items.data());
    if (std::strcmp(kind, "showradiobutton") == 0)
        return showradiobutton(title, text, item_count, items.data());
    if (std::strcmp(kind, "showspinbutton") == 0)
        return showspinbutton(title, text, read_number(w.at(4)), read_number(w.at(5)),
                              read_number(w.at(6)), read_number(w.at(7)));
    if (std::strcmp(kind, "showcolorselection") == 0)
        return showcolorselection(title, text, read_integer(w.at(4)), read_integer(w.at(5)),
                                  read_integer(w.at(6)));
    if (std::strcmp(kind, "showfileselection") == 0) return showfileselection(title, text, w.at(4));
    if (std::strcmp(kind, "showcalendar") == 0)
        return showcalendar(title, text, read_integer(w.at(4)), read_integer(w.at(5)),
                            read_integer(w.at(6)));
    return 0;
}

}  // namespace

// The fuzz targets include this file for its readers and bring an entry point of their own.
#ifndef PELLICK_NO_MAIN
int main(int argc, char** argv) {
    open_standard_files();

    int kind = find_kind(argc, argv);
    // Asked before any kind, these need no display. The value of a two-word option is no option.
    for (int i = 1; i < kind; i += takes_next_word(argv[i]) ? 2 : 1) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_help();
            write_out("");  // what the help left in the buffer
            return output_lost ? 1 : 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            write_out("pellick " QUORVEL_VERSION "\n");
            return output_lost ? 1 : 0;
        }
    }
    std::vector<char*> toolkit_words(argv, argv + kind);
    toolkit_words.push_back(nullptr);
    int toolkit_argc = kind;
    char** toolkit_argv = toolkit_words.data();
    gtk_init(&toolkit_argc, &toolkit_argv);
    survive_vanished_windows();

    if (kind >= argc) {
        // Scripts read standard output only; a person at a terminal learns how to call it.
        std::fprintf(stderr, "%s\n", usage_line);
        return -1;
    }
    int status = dispatch(Words(argv, kind, argc));
    return output_lost ? 1 : status;
}
#endif
