#include "Pictures.hpp"

#include <sys/stat.h>

#include <string>

#include "GObjectRef.hpp"
#include "PngPicture.hpp"

namespace quorvel::src {

namespace {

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
    // The size from a PNG header; the toolkit's way of asking (gdk_pixbuf_get_file_info) feeds
    // the file to a progressive loader, which for a file as small as ours decodes all of it.
    PngHeader header;
    bool known = read_png_header(filename, &header);
    uint32_t width = header.width, height = header.height;
    if (!known) {
        int w = 0, h = 0;
        known = gdk_pixbuf_get_file_info(filename, &w, &h) != nullptr;
        width = uint32_t(w);
        height = uint32_t(h);
    }
    if (known && (width > uint32_t(kMaxPictureSide) || height > uint32_t(kMaxPictureSide))) {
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
    // whatever it leaves is checked here and then read by the toolkit's loader. A file it took
    // and could not read is not read again.
    g_autoptr(GError) failed = nullptr;
    if (GdkPixbuf* pixbuf = read_png_pixbuf(filename, &failed)) return pixbuf;
    if (failed) {
        g_propagate_error(error, g_steal_pointer(&failed));
        return nullptr;
    }
    if (!picture_acceptable(filename, error)) return nullptr;
    return gdk_pixbuf_new_from_file(filename, error);
}

struct PictureCache::Entry {
    std::string filename;
    struct stat file {};
    GdkScreen* screen = nullptr;
    int depth = 0;
    int width = 0, height = 0;
    GObjectRef<GdkPixmap> pixmap;  // null when the file failed to load
    GQuark failure_domain = 0;
    int failure_code = 0;
    std::string failure;

    bool same_file(const struct stat& other) const {
        return file.st_dev == other.st_dev && file.st_ino == other.st_ino &&
               file.st_size == other.st_size && file.st_mtim.tv_sec == other.st_mtim.tv_sec &&
               file.st_mtim.tv_nsec == other.st_mtim.tv_nsec;
    }
};

PictureCache::PictureCache() = default;
PictureCache::~PictureCache() = default;

GdkPixmap* PictureCache::find(const char* filename, GdkDrawable* drawable, int* width, int* height,
                              GError** error) const {
    struct stat file {};
    if (!drawable || stat(filename, &file) != 0) return nullptr;
    for (const auto& entry : entries_) {
        if (entry->filename != filename || !entry->same_file(file)) continue;
        if (!entry->pixmap) {
            g_set_error_literal(error, entry->failure_domain, entry->failure_code,
                                entry->failure.c_str());
            return nullptr;
        }
        if (entry->screen == gdk_drawable_get_screen(drawable) &&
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

void PictureCache::keep_failure(const char* filename, const GError* error) {
    auto entry = std::make_unique<Entry>();
    if (!error || stat(filename, &entry->file) != 0) return;
    entry->filename = filename;
    entry->failure_domain = error->domain;
    entry->failure_code = error->code;
    entry->failure = error->message ? error->message : "";
    entries_.push_back(std::move(entry));
}

namespace {

GdkPixmap* decode_pixmap(const char* filename, GdkDrawable* drawable, int* width, int* height,
                         GError** error) {
    // Decoded straight into the pixmap when the file and the screen allow (the reader checks
    // the file as load_picture does); the pixbuf drawing below gives the same pixels.
    g_autoptr(GError) failed = nullptr;
    if (GdkPixmap* pixmap = read_png_pixmap(filename, drawable, width, height, &failed))
        return pixmap;
    if (failed) {
        g_propagate_error(error, g_steal_pointer(&failed));
        return nullptr;
    }
    GObjectRef<GdkPixbuf> pixbuf;
    pixbuf.adopt(load_picture(filename, error));
    if (!pixbuf) return nullptr;
    *width = gdk_pixbuf_get_width(pixbuf.get());
    *height = gdk_pixbuf_get_height(pixbuf.get());
    GdkPixmap* pixmap = gdk_pixmap_new(drawable, *width, *height, -1);
    gdk_draw_pixbuf(GDK_DRAWABLE(pixmap), nullptr, pixbuf.get(), 0, 0, 0, 0, *width, *height,
                    GDK_RGB_DITHER_NONE, 0, 0);
    return pixmap;
}

}  // namespace

GdkPixmap* load_pixmap(const char* filename, GdkDrawable* drawable, PictureCache* pictures,
                       int* width, int* height, GError** error) {
    if (!pictures) return decode_pixmap(filename, drawable, width, height, error);
    g_autoptr(GError) failed = nullptr;
    GdkPixmap* pixmap = pictures->find(filename, drawable, width, height, &failed);
    if (!pixmap && !failed) {
        pixmap = decode_pixmap(filename, drawable, width, height, &failed);
        if (pixmap)
            pictures->keep(filename, drawable, pixmap, *width, *height);
        else
            pictures->keep_failure(filename, failed);
    }
    if (failed) g_propagate_error(error, g_steal_pointer(&failed));
    return pixmap;
}

}  // namespace quorvel::src
