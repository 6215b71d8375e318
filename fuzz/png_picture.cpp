// The lock screen's picture loading fed any bytes as a picture file: the board's entry
// (load_picture) and the background's (Decorator::load_pixmap_from_file, which decodes straight
// into a pixmap when it can). Every picture it accepts must be within the size bound and hold,
// to the bit, what the toolkit's loader (and its pixbuf drawing, on the X server) gives for
// the same file; every file it refuses must come back as an error with a message, the "cannot
// load" path, and be one that the loader refuses too or that breaks the bound.
//
// Only the toolkit's built-in loaders (PNG, JPEG) and its XBM module are registered: the modules
// for other formats are the toolkit's to fuzz, and a picture file that is no PNG reaches them
// through the loader the same way whatever this reader does. (One module stays: with none
// registered the toolkit looks for them anew, and keeps memory, at every load.)
#include <gtk/gtk.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Decorator.hpp"
#include "GObjectRef.hpp"
#include "Pictures.hpp"
#include "PngPicture.hpp"
#include "support.hpp"

using quorvel::src::GObjectRef;
namespace pictures = quorvel::src;

namespace {

// The size a PNG file's header claims, or false when the bytes are no PNG header.
bool declared_size(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4))
        return false;
    auto be32 = [&](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
               uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]);
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

bool within_bound(int width, int height) {
    return width <= pictures::kMaxPictureSide && height <= pictures::kMaxPictureSide;
}

void expect_same_pixbuf(GdkPixbuf* ours, GdkPixbuf* loaders) {
    const int width = gdk_pixbuf_get_width(ours), height = gdk_pixbuf_get_height(ours);
    if (width != gdk_pixbuf_get_width(loaders) || height != gdk_pixbuf_get_height(loaders))
        fuzz::fail("picture is %d x %d, the loader's %d x %d", width, height,
                   gdk_pixbuf_get_width(loaders), gdk_pixbuf_get_height(loaders));
    if (gdk_pixbuf_get_n_channels(ours) != gdk_pixbuf_get_n_channels(loaders) ||
        gdk_pixbuf_get_has_alpha(ours) != gdk_pixbuf_get_has_alpha(loaders) ||
        gdk_pixbuf_get_bits_per_sample(ours) != gdk_pixbuf_get_bits_per_sample(loaders))
        fuzz::fail("picture has %d channels (alpha %d), the loader's %d (alpha %d)",
                   gdk_pixbuf_get_n_channels(ours), gdk_pixbuf_get_has_alpha(ours),
                   gdk_pixbuf_get_n_channels(loaders), gdk_pixbuf_get_has_alpha(loaders));
    const size_t bytes = size_t(width) * size_t(gdk_pixbuf_get_n_channels(ours));
    for (int y = 0; y < height; ++y)
        if (std::memcmp(
                gdk_pixbuf_get_pixels(ours) + size_t(y) * gdk_pixbuf_get_rowstride(ours),
                gdk_pixbuf_get_pixels(loaders) + size_t(y) * gdk_pixbuf_get_rowstride(loaders),
                bytes) != 0)
            fuzz::fail("row %d of the picture differs from the loader's", y);
}

void expect_same_pixmap(GdkPixmap* ours, GdkPixmap* drawn, int width, int height) {
    GObjectRef<GdkImage> a, b;
    a.adopt(gdk_drawable_get_image(GDK_DRAWABLE(ours), 0, 0, width, height));
    b.adopt(gdk_drawable_get_image(GDK_DRAWABLE(drawn), 0, 0, width, height));
    if (!a || !b) fuzz::fail("cannot read a %d x %d pixmap back", width, height);
    const size_t bytes = size_t(width) * a->bpp;
    for (int y = 0; y < height; ++y)
        if (std::memcmp(static_cast<guchar*>(a->mem) + size_t(y) * a->bpl,
                        static_cast<guchar*>(b->mem) + size_t(y) * b->bpl, bytes) != 0)
            fuzz::fail("row %d of the pixmap differs from the loader's picture drawn", y);
}

uint32_t read_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Writes the checksum of every whole chunk anew.
void fix_checksums(uint8_t* data, size_t size) {
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = read_be32(data + at);
        if (length > size - at - 12) break;
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, length + 4));
        for (int i = 0; i < 4; ++i) data[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

// A copy of the toolkit's module list with only the XBM module in it; false when there is none.
bool register_one_module() {
    std::ifstream in(QUORVEL_FUZZ_PIXBUF_CACHE);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const size_t at = text.find("libpixbufloader-xbm.so\"");
    if (at == std::string::npos) return false;
    const size_t start = text.rfind("\n\"", at);
    const size_t end = text.find("\n\n", at);
    if (start == std::string::npos) return false;
    // An entry ends with an empty line; without it the toolkit drops the entry, then looks for
    // modules anew (and keeps memory) at every load.
    const std::string entry =
        text.substr(start + 1, end == std::string::npos ? end : end - start - 1) + "\n\n";
    setenv("GDK_PIXBUF_MODULE_FILE",
           fuzz::write_scratch("loaders.cache", entry.data(), entry.size()).c_str(), 1);
    return true;
}

// The bytes read by the toolkit's PNG loader, without the guess of their format.
GdkPixbuf* toolkit_png(const uint8_t* data, size_t size) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) fuzz::fail("the toolkit has no PNG loader");
    bool read = gdk_pixbuf_loader_write(loader, data, size, nullptr);
    read = gdk_pixbuf_loader_close(loader, nullptr) && read;
    GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

// A changed byte nearly always breaks its chunk's checksum, and libpng refuses such a file
// before decoding anything. Nine mutations in ten are therefore followed by writing the
// checksums anew; the tenth keeps the broken ones, whose refusal is fuzzed too. And a header
// that claims a large picture within the bound has the toolkit and the X server allocate and
// clear up to 64 MB three times over (the shipped background alone takes 40 times as long as
// a small picture), so seven in eight claims of more than 16384 pixels are halved down to
// that: large pictures stay in the mix without taking all the time.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    uint32_t width = 0, height = 0;
    if (seed % 8 != 0 && declared_size(data, size, &width, &height) &&
        width <= uint32_t(pictures::kMaxPictureSide) &&
        height <= uint32_t(pictures::kMaxPictureSide)) {
        constexpr uint64_t kPixels = 16384;
        while (uint64_t(width) * height > kPixels) (width > height ? width : height) /= 2;
        for (int i = 0; i < 4; ++i) {
            data[16 + i] = uint8_t(width >> (24 - 8 * i));
            data[20 + i] = uint8_t(height >> (24 - 8 * i));
        }
    }
    if (seed % 10 != 0) fix_checksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!register_one_module())
        dprintf(fuzz::report_fd(), "%s has no XBM module: every module is fuzzed too\n",
                QUORVEL_FUZZ_PIXBUF_CACHE);
    fuzz::start_toolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::write_scratch("picture.png", data, size);
    const char* file = path.c_str();

    // The loader's answer, asked only for a size the lock screen would decode at all: beyond
    // the bound its allocation alone could end the run.
    uint32_t claimed_width = 0, claimed_height = 0;
    const bool png = declared_size(data, size, &claimed_width, &claimed_height);
    if (!png) {
        // Another format the built-in loaders know: its header says the size.
        int w = 0, h = 0;
        if (gdk_pixbuf_get_file_info(file, &w, &h))
            claimed_width = uint32_t(w), claimed_height = uint32_t(h);
    }
    const bool claimed_within = claimed_width <= uint32_t(pictures::kMaxPictureSide) &&
                                claimed_height <= uint32_t(pictures::kMaxPictureSide);
    GObjectRef<GdkPixbuf> loaders;
    GError* loader_error = nullptr;
    if (claimed_within) loaders.adopt(gdk_pixbuf_new_from_file(file, &loader_error));
    // The loader guesses a file's format from its content first, and takes a PNG file whose
    // bytes 44 to 47 read "SCRM" for a tracker module, which it cannot read. The reader takes
    // every file with the PNG signature for a PNG: for such a file the toolkit's PNG loader
    // itself says what a picture the reader takes must be; one it leaves goes to the loader,
    // whose refusal is then the answer.
    const bool misguessed =
        png && g_error_matches(loader_error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE);
    if (misguessed) loaders.adopt(toolkit_png(data, size));
    g_clear_error(&loader_error);

    GError* error = nullptr;
    GObjectRef<GdkPixbuf> picture;
    picture.adopt(pictures::load_picture(file, &error));
    if (picture) {
        if (error) fuzz::fail("a picture and an error: %s", error->message);
        if (!within_bound(gdk_pixbuf_get_width(picture.get()),
                          gdk_pixbuf_get_height(picture.get())))
            fuzz::fail("a %d x %d picture passed the bound", gdk_pixbuf_get_width(picture.get()),
                       gdk_pixbuf_get_height(picture.get()));
        if (!loaders)
            fuzz::fail("a picture the loader refuses (or that claims %u x %u)", claimed_width,
                       claimed_height);
        expect_same_pixbuf(picture.get(), loaders.get());
    } else {
        if (!error || !error->message || !*error->message)
            fuzz::fail("no picture and no error message");
        if (loaders && !misguessed &&
            within_bound(gdk_pixbuf_get_width(loaders.get()), gdk_pixbuf_get_height(loaders.get())))
            fuzz::fail("refused a picture the loader reads: %s", error->message);
    }
    g_clear_error(&error);

    // The background's way, on the display's root window: the same picture on the server.
    GdkWindow* root = gdk_get_default_root_window();
    GObjectRef<GdkPixmap> pixmap;
    pixmap.adopt(
        pictures::Decorators::Decorator::load_pixmap_from_file(file, GDK_DRAWABLE(root), nullptr));
    if (bool(pixmap) != bool(picture))
        fuzz::fail("the pixmap's entry %s what the picture's entry %s", pixmap ? "took" : "refused",
                   picture ? "took" : "refused");
    if (!pixmap) return 0;
    int width = 0, height = 0;
    gdk_drawable_get_size(GDK_DRAWABLE(pixmap.get()), &width, &height);
    if (width != gdk_pixbuf_get_width(loaders.get()) ||
        height != gdk_pixbuf_get_height(loaders.get()))
        fuzz::fail("pixmap is %d x %d, the picture %d x %d", width, height,
                   gdk_pixbuf_get_width(loaders.get()), gdk_pixbuf_get_height(loaders.get()));
    // A picture with transparency is blended into whatever a new pixmap holds: only an opaque
    // one has pixels to compare.
    if (gdk_pixbuf_get_has_alpha(loaders.get())) return 0;
    GObjectRef<GdkPixmap> drawn;
    drawn.adopt(gdk_pixmap_new(GDK_DRAWABLE(root), width, height, -1));
    gdk_draw_pixbuf(GDK_DRAWABLE(drawn.get()), nullptr, loaders.get(), 0, 0, 0, 0, width, height,
                    GDK_RGB_DITHER_NONE, 0, 0);
    expect_same_pixmap(pixmap.get(), drawn.get(), width, height);
    return 0;
}
