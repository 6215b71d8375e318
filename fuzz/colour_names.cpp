// The decorators' colour and font descriptions fed any text: a colour applies as the toolkit
// parses it, or as black when it does not parse, to the widget's style (foreground, and the
// background of both states the decorators set); a font description always gives one.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "Decorator.hpp"
#include "support.hpp"

using quorvel::src::Decorators::Decorator;

namespace {

GtkWidget* label = nullptr;

bool same(const GdkColor& a, const GdkColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_toolkit();
    // A label in a realized window, so that each change of its style is applied for real.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    label = gtk_label_new("12:34");
    gtk_container_add(GTK_CONTAINER(window), label);
    gtk_widget_realize(window);
    gtk_widget_realize(label);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A description comes from a C string: it ends at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* description = text.c_str();
    GdkColor expected{};
    if (!gdk_color_parse(description, &expected)) expected = GdkColor{};

    Decorator::modify_fg(label, description);
    Decorator::modify_bg(label, description);
    GtkRcStyle* overrides = gtk_widget_get_modifier_style(label);
    if (!same(overrides->fg[GTK_STATE_NORMAL], expected) ||
        !same(overrides->bg[GTK_STATE_NORMAL], expected) ||
        !same(overrides->bg[GTK_STATE_INSENSITIVE], expected))
        fuzz::fail("colour \"%s\" applied as another", description);
    GtkStyle* style = gtk_widget_get_style(label);
    if (!same(style->fg[GTK_STATE_NORMAL], expected) ||
        !same(style->bg[GTK_STATE_NORMAL], expected))
        fuzz::fail("colour \"%s\" did not reach the widget's style", description);

    PangoFontDescription* font = Decorator::convert_font_description(description);
    if (!font) fuzz::fail("no font for \"%s\"", description);
    pango_font_description_free(font);
    return 0;
}
