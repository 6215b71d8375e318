// Applies an appearance record to a GTK widget: background picture on the widget's GDK
// window, font, colours and (for labels) the requested size. The class-level operations do
// the toolkit work and are used directly by the window as well.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "Appearance.hpp"

namespace quorvel::src {
class PictureCache;
}

namespace quorvel::src::Decorators {

class Decorator {
public:
    Decorator() = default;
    virtual ~Decorator() = default;
    Decorator(const Decorator&) = delete;
    Decorator& operator=(const Decorator&) = delete;

    // The font and colour overrides that the operations below make on one widget when they are
    // handed this, noted and applied together when it ends, as the widget would have them after
    // the same calls one by one: each application recomputes the widget's style and tells its
    // children, and a decorator makes up to three in a row.
    class StyleChanges {
    public:
        explicit StyleChanges(GtkWidget* widget) : widget_(widget) {}
        ~StyleChanges();
        StyleChanges(const StyleChanges&) = delete;
        StyleChanges& operator=(const StyleChanges&) = delete;
        // Applies the widget's overrides: when changes (which may be null) are the widget's,
        // at their end; otherwise now.
        static void apply(GtkWidget* widget, StyleChanges* changes);

    private:
        GtkWidget* widget_;
        bool pending_ = false;
    };

    Appearances::Appearance* get_appearance() const { return appearance_.get(); }
    void set_appearance(std::shared_ptr<Appearances::Appearance> appearance) {
        appearance_ = std::move(appearance);
    }

    // The base decorates nothing; each kind applies its own record. Pictures come from
    // pictures when given (see PictureCache).
    virtual void decorate_widget(GtkWidget* widget, PictureCache* pictures = nullptr);

    // Makes the picture file the background pixmap of the widget's (realized) GDK window.
    static void set_window_backgroud_image(GtkWidget* widget, const char* filename,
                                           PictureCache* pictures = nullptr);
    // A new pixmap for drawable holding the picture at its own size, or null when it cannot
    // be loaded (the loader's message is logged).
    static GdkPixmap* load_pixmap_from_file(const char* filename, GdkDrawable* drawable,
                                            PictureCache* pictures = nullptr);
    // A new Pango description parsed from font_desc; the caller frees it.
    static PangoFontDescription* convert_font_description(const char* font_desc);
    // The overrides are applied at once, or with changes when given.
    static void modify_font(GtkWidget* widget, const char* font_desc,
                            StyleChanges* changes = nullptr);
    // Colours that do not parse are applied as black.
    static void modify_fg(GtkWidget* widget, const char* color_desc,
                          StyleChanges* changes = nullptr);
    static void modify_bg(GtkWidget* widget, const char* color_desc,
                          StyleChanges* changes = nullptr);
    static std::shared_ptr<Decorator> create_decorator(const Appearances::Appearance* appearance);
    static void playsound(const char* filename);

protected:
    // The steps the window and board-area decorators share; prefix names the record in the
    // lines printed ("windowappearance", "eventboxappearance").
    static void decorate_surface(GtkWidget* widget, const char* prefix, const char* image,
                                 const char* font, const char* background, const char* foreground,
                                 PictureCache* pictures);

private:
    std::shared_ptr<Appearances::Appearance> appearance_;
};

}  // namespace quorvel::src::Decorators
