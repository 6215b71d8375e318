/*
 * Turns the strings of an appearance record into GTK window and style changes. A picture goes
 * straight to the widget's GDK window, while the font and colours are first written into the
 * widget's modifier style and take effect when StyleChanges::apply hands that style back to GTK.
 * decorate_surface runs the whole sequence under one StyleChanges, so its destructor applies the
 * overrides once at the end. Called without one, each modify function applies its own change at
 * once.
 */
#include "Decorator.hpp"

#include <cstdio>

#include "GObjectRef.hpp"
#include "Pictures.hpp"
#include "Support.hpp"

namespace quorvel::src::Decorators {

void Decorator::decorate_widget(GtkWidget* widget, PictureCache*) {
    QV_RETURN_IF_FAIL("decorate_widget", widget != NULL);
}

// The pixmap is created for this window, so it matches what the window can show. If loading fails,
// the function returns early and the current background stays.
void Decorator::set_window_backgroud_image(GtkWidget* widget, const char* filename,
                                           PictureCache* pictures) {
    QV_RETURN_IF_FAIL("set_window_backgroud_image", widget != NULL);
    QV_RETURN_IF_FAIL("set_window_backgroud_image", filename != NULL);
    GdkWindow* window = widget->window;
    // Every caller passes a realized widget; one without a GDK window has nothing to paint on.
    if (!window) return;
    GObjectRef<GdkPixmap> pixmap;
    // The loader returns a reference that belongs to the caller. adopt takes it over without
    // adding one, so it is dropped when the function returns; reset would add a second reference
    // and leak the pixmap.
    pixmap.adopt(load_pixmap_from_file(filename, GDK_DRAWABLE(window), pictures));
    if (!pixmap) return;
    log::picture_loaded(filename);
    // FALSE means that the window uses this pixmap and does not inherit its parent's background.
    gdk_window_set_back_pixmap(window, pixmap.get(), FALSE);
}

GdkPixmap* Decorator::load_pixmap_from_file(const char* filename, GdkDrawable* drawable,
                                            PictureCache* pictures) {
    QV_RETURN_VAL_IF_FAIL("load_pixmap_from_file", filename != NULL, nullptr);
    int width = 0, height = 0;
    g_autoptr(GError) error = nullptr;
    GdkPixmap* pixmap = load_pixmap(filename, drawable, pictures, &width, &height, &error);
    if (!pixmap) {
        // The fallback text covers a load that fails without filling in error; g_autoptr frees the
        // error when the function returns.
        g_warning("%s", error ? error->message : "cannot load picture");
        return nullptr;
    }
    log::picture_size(filename, width, height);
    return pixmap;
}

PangoFontDescription* Decorator::convert_font_description(const char* font_desc) {
    QV_RETURN_VAL_IF_FAIL("convert_font_description", font_desc != NULL, nullptr);
    log::font_description(font_desc);
    PangoFontDescription* description = pango_font_description_from_string(font_desc);
    // The size is in Pango units, 1024 to the point: "Monospace Bold 50" is logged as 51200.
    log::font_size(pango_font_description_get_size(description));
    return description;
}

void Decorator::modify_font(GtkWidget* widget, const char* font_desc, StyleChanges* changes) {
    QV_RETURN_IF_FAIL("modify_font", widget != NULL);
    QV_RETURN_IF_FAIL("modify_font", font_desc != NULL);
    PangoFontDescription* description = convert_font_description(font_desc);
    // What gtk_widget_modify_font does, the style applied through StyleChanges.
    GtkRcStyle* overrides = gtk_widget_get_modifier_style(widget);
    // The modifier style owns its font description, so the old one is freed before its pointer is
    // overwritten. The new one then belongs to the style and must not be freed here.
    if (overrides->font_desc) pango_font_description_free(overrides->font_desc);
    overrides->font_desc = description;
    StyleChanges::apply(widget, changes);
}

// A colour in GDK notation ("#rrrrggggbbbb"), or black when it does not parse.
static GdkColor parse_color(const char* color_desc) {
    GdkColor color{};
    // A failed parse clears the whole colour again, so the result does not depend on what the
    // parser left in it.
    if (!gdk_color_parse(color_desc, &color)) color = GdkColor{};
    return color;
}

void Decorator::modify_fg(GtkWidget* widget, const char* color_desc, StyleChanges* changes) {
    QV_RETURN_IF_FAIL("modify_fg", widget != NULL);
    QV_RETURN_IF_FAIL("modify_fg", color_desc != NULL);
    GdkColor color = parse_color(color_desc);
    GtkRcStyle* overrides = gtk_widget_get_modifier_style(widget);
    overrides->fg[GTK_STATE_NORMAL] = color;
    // GTK uses fg only when its flag is set for that state. OR keeps flags set earlier: after
    // modify_bg the value holds GTK_RC_BG (2), and adding GTK_RC_FG (1) makes 3, so both colours
    // survive.
    overrides->color_flags[GTK_STATE_NORMAL] =
        GtkRcFlags(overrides->color_flags[GTK_STATE_NORMAL] | GTK_RC_FG);
    StyleChanges::apply(widget, changes);
}

void Decorator::modify_bg(GtkWidget* widget, const char* color_desc, StyleChanges* changes) {
    QV_RETURN_IF_FAIL("modify_bg", widget != NULL);
    QV_RETURN_IF_FAIL("modify_bg", color_desc != NULL);
    GdkColor color = parse_color(color_desc);
    // What gtk_widget_modify_bg does for one state, done for both before the style is applied.
    GtkRcStyle* overrides = gtk_widget_get_modifier_style(widget);
    // The insensitive state gets the same colour, so disabling the widget does not change its
    // background. The other states keep what they had.
    for (GtkStateType state : {GTK_STATE_NORMAL, GTK_STATE_INSENSITIVE}) {
        overrides->bg[state] = color;
        overrides->color_flags[state] = GtkRcFlags(overrides->color_flags[state] | GTK_RC_BG);
    }
    StyleChanges::apply(widget, changes);
}

Decorator::StyleChanges::~StyleChanges() {
    // Passing null forces apply down its immediate branch; passing this would only set pending_
    // again and the style would never reach the widget. The widget must therefore still be alive
    // here.
    if (pending_) apply(widget_, nullptr);
}

void Decorator::StyleChanges::apply(GtkWidget* widget, StyleChanges* changes) {
    // Only a matching widget is deferred. Changes opened for another widget would apply the wrong
    // style at their end, so in that case this widget is updated now.
    if (changes && changes->widget_ == widget) {
        changes->pending_ = true;
        return;
    }
    // The widget keeps a copy; the one it lent is then released.
    gtk_widget_modify_style(widget, gtk_widget_get_modifier_style(widget));
}

std::shared_ptr<Decorator> Decorator::create_decorator(const Appearances::Appearance* appearance) {
    QV_RETURN_VAL_IF_FAIL("create_decorator", appearance != NULL, nullptr);
    return nullptr;
}

void Decorator::playsound(const char* filename) {
    QV_RETURN_IF_FAIL("playsound", filename != NULL);
}

void Decorator::decorate_surface(GtkWidget* widget, const char* prefix, const char* image,
                                 const char* font, const char* background, const char* foreground,
                                 PictureCache* pictures) {
    // Declared before the steps so that it ends after them: a font, a background and a foreground
    // set pending_ three times but cause one style update. Each null argument leaves that part of
    // the widget as it was.
    StyleChanges changes(widget);
    if (image) {
        log::appearance_image(prefix, image);
        set_window_backgroud_image(widget, image, pictures);
    }
    if (font) modify_font(widget, font, &changes);
    if (background) {
        log::appearance_background(prefix, background);
        modify_bg(widget, background, &changes);
    }
    if (foreground) modify_fg(widget, foreground, &changes);
}

}  // namespace quorvel::src::Decorators
