// Applies an appearance record to a GTK widget: background picture on the widget's GDK
// window, font, colours and (for labels) the requested size. The class-level operations do
// the toolkit work and are used directly by the window as well.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "Appearance.hpp"

namespace quorvel::src::Decorators {

// The largest picture side accepted: well beyond any screen the lock screen runs on, and far
// below what makes the toolkit or the X server fail.
constexpr int kMaxPictureSide = 4096;

// Decodes a picture file for the lock screen, or sets error and returns null. Only a regular
// file is opened (a FIFO would block before any window shows), and its size is read from its
// header first: a picture larger than kMaxPictureSide either way is refused undecoded.
GdkPixbuf* load_picture(const char* filename, GError** error);

// The pictures sent to the X server while one lives, so that a picture given to two widgets in a
// row (the window and the board each get theirs from their decorator, then again after the
// colour overrides dropped it) is decoded and uploaded once. The window holds one while it
// builds itself; without one, every picture is loaded anew. They nest: the newest is used.
class PictureCache {
public:
    PictureCache();
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    struct Entry;
    // The current one, or null.
    static PictureCache* current();
    // The picture kept for filename and a drawable like drawable (same screen and depth), with
    // a new reference, while the file is unchanged; null otherwise.
    GdkPixmap* find(const char* filename, GdkDrawable* drawable, int* width, int* height) const;
    void keep(const char* filename, GdkDrawable* drawable, GdkPixmap* pixmap, int width,
              int height);

private:
    PictureCache* previous_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

class Decorator {
public:
    Decorator() = default;
    virtual ~Decorator() = default;
    Decorator(const Decorator&) = delete;
    Decorator& operator=(const Decorator&) = delete;

    Appearances::Appearance* get_appearance() const { return appearance_.get(); }
    void set_appearance(std::shared_ptr<Appearances::Appearance> appearance) {
        appearance_ = std::move(appearance);
    }

    // The base decorates nothing; each kind applies its own record.
    virtual void decorate_widget(GtkWidget* widget);

    // Makes the picture file the background pixmap of the widget's (realized) GDK window.
    static void set_window_backgroud_image(GtkWidget* widget, const char* filename);
    // A new pixmap for drawable holding the picture at its own size, or null when it cannot
    // be loaded (the loader's message is logged).
    static GdkPixmap* load_pixmap_from_file(const char* filename, GdkDrawable* drawable);
    // A new Pango description parsed from font_desc; the caller frees it.
    static PangoFontDescription* convert_font_description(const char* font_desc);
    static void modify_font(GtkWidget* widget, const char* font_desc);
    // Colours that do not parse are applied as black.
    static void modify_fg(GtkWidget* widget, const char* color_desc);
    static void modify_bg(GtkWidget* widget, const char* color_desc);
    static std::shared_ptr<Decorator> create_decorator(const Appearances::Appearance* appearance);
    static void playsound(const char* filename);

    // While one lives, the font and colour overrides made on its widget by the operations
    // above are noted and applied together when it ends, as the widget would have them after
    // the same calls one by one: each application recomputes the widget's style and tells its
    // children, and a decorator makes up to three in a row.
    class StyleChanges {
    public:
        explicit StyleChanges(GtkWidget* widget);
        ~StyleChanges();
        StyleChanges(const StyleChanges&) = delete;
        StyleChanges& operator=(const StyleChanges&) = delete;
        // Applies the widget's overrides now, or at the end of the changes under way for it.
        static void apply(GtkWidget* widget);

    private:
        GtkWidget* widget_;
        StyleChanges* outer_;
        bool pending_ = false;
    };

protected:
    // The steps the window and board-area decorators share; prefix names the record in the
    // lines printed ("windowappearance", "eventboxappearance").
    static void decorate_surface(GtkWidget* widget, const char* prefix, const char* image,
                                 const char* font, const char* background, const char* foreground);

private:
    std::shared_ptr<Appearances::Appearance> appearance_;
};

}  // namespace quorvel::src::Decorators
