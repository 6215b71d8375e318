#include "Decorator.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "GObjectRef.hpp"
#include "PngPicture.hpp"
#include "Support.hpp"

namespace quorvel::src::Decorators {

namespace {

// The size of a PNG file from its IHDR chunk, which the format puts first. The toolkit's way
// of asking (gdk_pixbuf_get_file_info) feeds the file to a progressive loader, which for a file
// as small as ours decodes all of it: at start that was a second decode of every picture.
// Returns false for anything that is not a PNG header, which the toolkit then reads.
bool png_size(const char* filename, guint32* width, guint32* height) {
    FILE* f = std::fopen(filename, "rb");
    if (!f) return false;
    unsigned char head[24];
    const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!whole || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [&](int at) {
        return guint32(head[at]) << 24 | guint32(head[at + 1]) << 16 | guint32(head[at + 2]) << 8 |
               guint32(head[at + 3]);
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

// The checks every picture passes before it is decoded; false (and error set) when refused.
bool picture_acceptable(const char* filename, GError** error) {
    struct stat file {};
    // A name that cannot be looked at goes to the loader, which says why in its usual words.
    if (stat(filename, &file) != 0) return true;
    if (!S_ISREG(file.st_mode)) {
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                    "Failed to open file “%s”: not a regular file", filename);
        return false;
    }
    guint32 width = 0, height = 0;
    bool known = png_size(filename, &width, &height);
    if (!known) {
        int w = 0, h = 0;
        known = gdk_pixbuf_get_file_info(filename, &w, &h) != nullptr;
        width = guint32(w);
        height = guint32(h);
    }
    if (known && (width > guint32(kMaxPictureSide) || height > guint32(kMaxPictureSide))) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "Picture “%s” is %u x %u pixels, larger than %d x %d", filename,
                    unsigned(width), unsigned(height), kMaxPictureSide, kMaxPictureSide);
        return false;
    }
    return true;
}

}  // namespace

GdkPixbuf* load_picture(const char* filename, GError** error) {
    // The reader takes only regular files within the bound, which it checks before decoding;
    // whatever it leaves is checked here and then read by the toolkit's loader.
    if (GdkPixbuf* pixbuf = read_png_pixbuf(filename)) return pixbuf;
    if (!picture_acceptable(filename, error)) return nullptr;
    return gdk_pixbuf_new_from_file(filename, error);
}

void Decorator::decorate_widget(GtkWidget* widget) {
    QV_RETURN_IF_FAIL("decorate_widget", widget != NULL);
}

void Decorator::set_window_backgroud_image(GtkWidget* widget, const char* filename) {
    QV_RETURN_IF_FAIL("set_window_backgroud_image", widget != NULL);
    QV_RETURN_IF_FAIL("set_window_backgroud_image", filename != NULL);
    GdkWindow* window = widget->window;
    // Every caller passes a realized widget; one without a GDK window has nothing to paint on.
    if (!window) return;
    GObjectRef<GdkPixmap> pixmap;
    pixmap.adopt(load_pixmap_from_file(filename, GDK_DRAWABLE(window)));
    if (!pixmap) return;
    std::fprintf(stderr, "%s has been loaded.\n", filename);
    gdk_window_set_back_pixmap(window, pixmap.get(), FALSE);
}

struct PictureCache::Entry {
    std::string filename;
    struct stat file {};
    GdkScreen* screen = nullptr;
    int depth = 0;
    int width = 0, height = 0;
    GObjectRef<GdkPixmap> pixmap;

    bool same_file(const struct stat& other) const {
        return file.st_dev == other.st_dev && file.st_ino == other.st_ino &&
               file.st_size == other.st_size && file.st_mtim.tv_sec == other.st_mtim.tv_sec &&
               file.st_mtim.tv_nsec == other.st_mtim.tv_nsec;
    }
};

namespace {
PictureCache* current_cache = nullptr;
}  // namespace

PictureCache::PictureCache() : previous_(current_cache) { current_cache = this; }

PictureCache::~PictureCache() {
    if (current_cache == this) current_cache = previous_;
}

PictureCache* PictureCache::current() { return current_cache; }

GdkPixmap* PictureCache::find(const char* filename, GdkDrawable* drawable, int* width,
                              int* height) const {
    struct stat file {};
    if (!drawable || stat(filename, &file) != 0) return nullptr;
    for (const auto& entry : entries_) {
        if (entry->filename == filename && entry->same_file(file) &&
            entry->screen == gdk_drawable_get_screen(drawable) &&
            entry->depth == gdk_drawable_get_depth(drawable)) {
            *width = entry->width;
            *height = entry->height;
            return GDK_PIXMAP(g_object_ref(entry->pixmap.get()));
        }
    }
    return nullptr;
}

void PictureCache::keep(const char* filename, GdkDrawable* drawable, GdkPixmap* pixmap, int width,
                        int height) {
    auto entry = std::make_unique<Entry>();
    if (!drawable || stat(filename, &entry->file) != 0) return;
    entry->filename = filename;
    entry->screen = gdk_drawable_get_screen(drawable);
    entry->depth = gdk_drawable_get_depth(drawable);
    entry->width = width;
    entry->height = height;
    entry->pixmap.reset(pixmap);
    entries_.push_back(std::move(entry));
}

GdkPixmap* Decorator::load_pixmap_from_file(const char* filename, GdkDrawable* drawable) {
    QV_RETURN_VAL_IF_FAIL("load_pixmap_from_file", filename != NULL, nullptr);
    PictureCache* cache = PictureCache::current();
    int width = 0, height = 0;
    if (GdkPixmap* kept = cache ? cache->find(filename, drawable, &width, &height) : nullptr) {
        std::fprintf(stderr, "size of %s is (%d, %d)\n", filename, width, height);
        return kept;
    }
    // Decoded straight into the pixmap when the file and the screen allow (the reader checks
    // the file as load_picture does); the pixbuf drawing below gives the same pixels.
    if (GdkPixmap* pixmap = read_png_pixmap(filename, drawable, &width, &height)) {
        std::fprintf(stderr, "size of %s is (%d, %d)\n", filename, width, height);
        if (cache) cache->keep(filename, drawable, pixmap, width, height);
        return pixmap;
    }
    g_autoptr(GError) error = nullptr;
    GObjectRef<GdkPixbuf> pixbuf;
    pixbuf.adopt(load_picture(filename, &error));
    if (!pixbuf) {
        g_warning("%s", error ? error->message : "cannot load picture");
        return nullptr;
    }
    width = gdk_pixbuf_get_width(pixbuf.get());
    height = gdk_pixbuf_get_height(pixbuf.get());
    std::fprintf(stderr, "size of %s is (%d, %d)\n", filename, width, height);
    GdkPixmap* pixmap = gdk_pixmap_new(drawable, width, height, -1);
    gdk_draw_pixbuf(GDK_DRAWABLE(pixmap), nullptr, pixbuf.get(), 0, 0, 0, 0, width, height,
                    GDK_RGB_DITHER_NONE, 0, 0);
    if (cache) cache->keep(filename, drawable, pixmap, width, height);
    return pixmap;
}

PangoFontDescription* Decorator::convert_font_description(const char* font_desc) {
    QV_RETURN_VAL_IF_FAIL("convert_font_description", font_desc != NULL, nullptr);
    std::fprintf(stderr, "font_desc: %s\n", font_desc);
    PangoFontDescription* description = pango_font_description_from_string(font_desc);
    std::fprintf(stderr, "font size: %d\n", pango_font_description_get_size(description));
    return description;
}

void Decorator::modify_font(GtkWidget* widget, const char* font_desc) {
    QV_RETURN_IF_FAIL("modify_font", widget != NULL);
    QV_RETURN_IF_FAIL("modify_font", font_desc != NULL);
    PangoFontDescription* description = convert_font_description(font_desc);
    // What gtk_widget_modify_font does, the style applied through StyleChanges.
    GtkRcStyle* overrides = gtk_widget_get_modifier_style(widget);
    if (overrides->font_desc) pango_font_description_free(overrides->font_desc);
    overrides->font_desc = description;
    StyleChanges::apply(widget);
}

// A colour in GDK notation ("#rrrrggggbbbb"), or black when it does not parse.
static GdkColor parse_color(const char* color_desc) {
    GdkColor color{};
    if (!gdk_color_parse(color_desc, &color)) color = GdkColor{};
    return color;
}

void Decorator::modify_fg(GtkWidget* widget, const char* color_desc) {
    QV_RETURN_IF_FAIL("modify_fg", widget != NULL);
    QV_RETURN_IF_FAIL("modify_fg", color_desc != NULL);
    GdkColor color = parse_color(color_desc);
    GtkRcStyle* overrides = gtk_widget_get_modifier_style(widget);
    overrides->fg[GTK_STATE_NORMAL] = color;
    overrides->color_flags[GTK_STATE_NORMAL] =
        GtkRcFlags(overrides->color_flags[GTK_STATE_NORMAL] | GTK_RC_FG);
    StyleChanges::apply(widget);
}

void Decorator::modify_bg(GtkWidget* widget, const char* color_desc) {
    QV_RETURN_IF_FAIL("modify_bg", widget != NULL);
    QV_RETURN_IF_FAIL("modify_bg", color_desc != NULL);
    GdkColor color = parse_color(color_desc);
    // What gtk_widget_modify_bg does for one state, done for both before the style is applied.
    GtkRcStyle* overrides = gtk_widget_get_modifier_style(widget);
    for (GtkStateType state : {GTK_STATE_NORMAL, GTK_STATE_INSENSITIVE}) {
        overrides->bg[state] = color;
        overrides->color_flags[state] = GtkRcFlags(overrides->color_flags[state] | GTK_RC_BG);
    }
    StyleChanges::apply(widget);
}

namespace {
Decorator::StyleChanges* current_changes = nullptr;
}  // namespace

Decorator::StyleChanges::StyleChanges(GtkWidget* widget)
    : widget_(widget), outer_(current_changes) {
    current_changes = this;
}

Decorator::StyleChanges::~StyleChanges() {
    current_changes = outer_;
    if (pending_) apply(widget_);
}

void Decorator::StyleChanges::apply(GtkWidget* widget) {
    for (StyleChanges* c = current_changes; c; c = c->outer_)
        if (c->widget_ == widget) {
            c->pending_ = true;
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
                                 const char* font, const char* background, const char* foreground) {
    StyleChanges changes(widget);
    if (image) {
        std::fprintf(stderr, "%s.image: %s\n", prefix, image);
        set_window_backgroud_image(widget, image);
    }
    if (font) modify_font(widget, font);
    if (background) {
        std::fprintf(stderr, "%s.background: %s\n", prefix, background);
        modify_bg(widget, background);
    }
    if (foreground) modify_fg(widget, foreground);
}

}  // namespace quorvel::src::Decorators
