#include "PngPicture.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "GObjectRef.hpp"

namespace quorvel::src {

namespace {

// The most memory one chunk other than the image data may ask libpng for. A picture of the
// kinds read here needs at most 768 bytes (a full palette); the rest of the bound is room for
// the metadata image editors write, which is skipped. A chunk that claims more ends the read
// before anything is allocated for it.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{64} * 1024;

struct PngFile {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    int color_type = 0;
    bool transparency = false;
    // libpng's message when it gave up on the file, empty while it has not.
    char failure[160] = "";

    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    ~PngFile() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

// libpng reports through these: an error ends the read and is kept for the caller, a warning
// is dropped, as the toolkit's loader drops it.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* f = static_cast<PngFile*>(png_get_error_ptr(png));
    if (f && !f->failure[0]) g_strlcpy(f->failure, message ? message : "", sizeof f->failure);
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// The error of a file this reader took and libpng could not read, in the toolkit loader's
// words for the same failure.
void set_read_error(GError** error, const char* filename, const PngFile& f) {
    g_autofree char* name = g_filename_display_name(filename);
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                "Failed to load image “%s”: Fatal error in PNG image file: %s", name,
                f.failure[0] ? f.failure : "unknown error");
}

// Runs work, whose libpng calls may end in on_png_error, under a setjmp of this frame: false
// when libpng failed. work must own nothing that needs destroying (a longjmp skips its frame).
template <typename Work>
bool guarded(png_structp png, Work&& work) {
    if (setjmp(png_jmpbuf(png))) return false;
    work();
    return true;
}

// A regular file opened for reading without blocking on a FIFO put in its place; null for
// anything else.
FILE* open_regular(const char* filename) {
    const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    FILE* file = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(file = fdopen(fd, "rb"))) {
        close(fd);
        return nullptr;
    }
    return file;
}

// The header at the start of file, which is left after the signature, where libpng goes on.
bool read_header(FILE* file, PngHeader* header) {
    unsigned char bytes[kPngHeaderBytes];
    const size_t size = std::fread(bytes, 1, sizeof bytes, file);
    return parse_png_header(bytes, size, header) && std::fseek(file, 8, SEEK_SET) == 0;
}

// Opens filename and reads its header: true for a regular file that is a PNG this reader
// takes (8 bits per sample, not interlaced, palette, RGB or RGBA).
bool open_png(PngFile& f, const char* filename) {
    PngHeader header;
    if (!(f.file = open_regular(filename)) || !read_header(f.file, &header)) return false;
    // A picture beyond the bound is left to the caller's checks, which refuse it undecoded.
    if (header.width > uint32_t(kMaxPictureSide) || header.height > uint32_t(kMaxPictureSide) ||
        header.bit_depth != 8 || header.interlace != PNG_INTERLACE_NONE ||
        (header.color_type != PNG_COLOR_TYPE_PALETTE && header.color_type != PNG_COLOR_TYPE_RGB &&
         header.color_type != PNG_COLOR_TYPE_RGB_ALPHA))
        return false;
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &f, on_png_error, on_png_warning);
    if (!f.png || !(f.info = png_create_info_struct(f.png))) return false;
    const bool read = guarded(f.png, [&] {
        // What a picture within the bound needs and nothing more: a chunk that claims more
        // memory fails at once instead of being allocated (a 44-byte file can claim 2 GB), and
        // the ancillary chunks, which nothing here uses, are skipped unread.
        png_set_user_limits(f.png, kMaxPictureSide, kMaxPictureSide);
        png_set_chunk_malloc_max(f.png, kMaxChunkBytes);
        png_set_chunk_cache_max(f.png, 16);
        png_set_keep_unknown_chunks(f.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_init_io(f.png, f.file);
        png_set_sig_bytes(f.png, 8);
        png_read_info(f.png, f.info);
        f.width = png_get_image_width(f.png, f.info);
        f.height = png_get_image_height(f.png, f.info);
        f.color_type = png_get_color_type(f.png, f.info);
    });
    f.transparency = read && png_get_valid(f.png, f.info, PNG_INFO_tRNS) != 0;
    return read;
}

constexpr bool kLittleEndian = G_BYTE_ORDER == G_LITTLE_ENDIAN;

// One row of palette indices to pixel values; returns the largest index in it. Four at a time:
// the loop's own counting and testing was half of the work.
int convert_indices(const png_byte* __restrict in, guint32* __restrict out, int width,
                    const guint32* __restrict colours) {
    png_byte largest = 0;
    for (int x = 0; x < width; ++x) largest = std::max(largest, in[x]);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        out[x] = colours[in[x]];
        out[x + 1] = colours[in[x + 1]];
        out[x + 2] = colours[in[x + 2]];
        out[x + 3] = colours[in[x + 3]];
    }
    for (; x < width; ++x) out[x] = colours[in[x]];
    return largest;
}

}  // namespace

bool parse_png_header(const unsigned char* bytes, size_t size, PngHeader* header) {
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 24 || std::memcmp(bytes, kSignature, 8) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
    };
    *header = PngHeader{};
    header->width = be32(16);
    header->height = be32(20);
    if (size >= 29) {
        header->bit_depth = bytes[24];
        header->color_type = bytes[25];
        header->interlace = bytes[28];
    }
    return true;
}

bool read_png_header(const char* filename, PngHeader* header) {
    FILE* file = open_regular(filename);
    if (!file) return false;
    const bool read = read_header(file, header);
    std::fclose(file);
    return read;
}

GdkPixbuf* read_png_pixbuf(const char* filename, GError** error) {
    PngFile f;
    if (!open_png(f, filename)) {
        if (f.failure[0]) set_read_error(error, filename, f);
        return nullptr;
    }
    int channels = 0;
    // The loader's transformations for these files: a palette or transparency is expanded to
    // RGB or RGBA samples.
    if (!guarded(f.png, [&] {
            if (f.color_type == PNG_COLOR_TYPE_PALETTE || f.transparency) png_set_expand(f.png);
            png_read_update_info(f.png, f.info);
            channels = png_get_channels(f.png, f.info);
        })) {
        set_read_error(error, filename, f);
        return nullptr;
    }
    if (channels != 3 && channels != 4) return nullptr;
    GObjectRef<GdkPixbuf> pixbuf;
    pixbuf.adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, channels == 4, 8, int(f.width), int(f.height)));
    if (!pixbuf) return nullptr;
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf.get()));
    if (!guarded(f.png, [&] {
            for (png_uint_32 y = 0; y < f.height; ++y)
                png_read_row(f.png, pixels + y * stride, nullptr);
            png_read_end(f.png, f.info);
        })) {
        set_read_error(error, filename, f);
        return nullptr;
    }
    return pixbuf.take();
}

GdkPixmap* read_png_pixmap(const char* filename, GdkDrawable* drawable, int* width, int* height,
                           GError** error) {
    GdkVisual* visual = gdk_drawable_get_visual(drawable);
    if (!visual || visual->type != GDK_VISUAL_TRUE_COLOR || visual->depth != 24 ||
        gdk_drawable_get_depth(drawable) != 24 || visual->red_prec != 8 ||
        visual->green_prec != 8 || visual->blue_prec != 8)
        return nullptr;
    PngFile f;
    if (!open_png(f, filename)) {
        if (f.failure[0]) set_read_error(error, filename, f);
        return nullptr;
    }
    if (f.transparency || f.color_type == PNG_COLOR_TYPE_RGB_ALPHA) return nullptr;

    // A band of rows at a time: the whole picture in X's pixel format would be as large again
    // as the pixbuf this replaces, and a band is sent before the next one is decoded.
    const int w = int(f.width), h = int(f.height);
    const int band_rows = std::max(1, std::min(h, 65536 / w));
    GObjectRef<GdkImage> band;
    band.adopt(gdk_image_new(GDK_IMAGE_NORMAL, visual, w, band_rows));
    if (!band || band->bits_per_pixel != 32 ||
        band->byte_order != (kLittleEndian ? GDK_LSB_FIRST : GDK_MSB_FIRST))
        return nullptr;

    // The pixel values of the pixbuf drawing: each sample at its place in the visual's masks,
    // the bits outside them set.
    const guint32 unused = ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    auto pixel = [&](png_byte r, png_byte g, png_byte b) {
        return unused | guint32(r) << visual->red_shift | guint32(g) << visual->green_shift |
               guint32(b) << visual->blue_shift;
    };
    guint32 colours[256] = {};
    int entries = 0;
    if (f.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        if (!png_get_PLTE(f.png, f.info, &palette, &entries)) return nullptr;
        for (int i = 0; i < entries; ++i)
            colours[i] = pixel(palette[i].red, palette[i].green, palette[i].blue);
    }

    GObjectRef<GdkPixmap> pixmap;
    pixmap.adopt(gdk_pixmap_new(drawable, w, h, -1));
    GdkDrawable* const target = GDK_DRAWABLE(pixmap.get());
    GObjectRef<GdkGC> gc;
    gc.adopt(gdk_gc_new(target));
    // Copies inside the pixmap never uncover anything: no events for them.
    gdk_gc_set_exposures(gc.get(), FALSE);

    // In a picture drawn for a screen most rows repeat the one above (380 of the 480 rows of
    // the shipped background). Only the first row of each run is converted and sent; the
    // server copies it down over the rest of the run, doubling the copied rows each time, so
    // the pixels of a repeated row never cross the connection.
    const size_t row_bytes = png_get_rowbytes(f.png, f.info);
    std::vector<png_byte> rows_read(2 * row_bytes);
    png_byte* row = rows_read.data();
    png_byte* previous_row = row + row_bytes;
    auto* const band_pixels = static_cast<guchar*>(band->mem);
    const size_t band_stride = size_t(band->bpl);
    int band_top = 0;    // the picture row of the band's first row
    int band_count = 0;  // rows converted into the band and not sent yet
    int repeats = 0;     // rows after the last converted one that repeat it
    auto send_band = [&] {
        if (band_count > 0)
            gdk_draw_image(target, gc.get(), band.get(), 0, 0, 0, band_top, w, band_count);
        band_top += band_count;
        band_count = 0;
    };
    // Sends what is waiting and fills the run of repeats below the last row sent.
    auto end_run = [&] {
        send_band();
        const int source = band_top - 1;
        for (int done = 1; done <= repeats;) {
            const int n = std::min(done, repeats + 1 - done);
            gdk_draw_drawable(target, gc.get(), target, 0, source, 0, source + done, w, n);
            done += n;
        }
        band_top += repeats;
        repeats = 0;
    };
    int largest_index = 0;
    const bool decoded = guarded(f.png, [&] {
        for (int y = 0; y < h; ++y) {
            png_read_row(f.png, row, nullptr);
            if (y > 0 && std::memcmp(row, previous_row, row_bytes) == 0) {
                ++repeats;
                continue;
            }
            if (repeats > 0) end_run();
            if (band_count == band_rows) send_band();
            auto* out = reinterpret_cast<guint32*>(band_pixels + size_t(band_count) * band_stride);
            if (entries) {
                largest_index = std::max<int>(largest_index, convert_indices(row, out, w, colours));
            } else {
                const png_byte* in = row;
                for (int x = 0; x < w; ++x, in += 3) out[x] = pixel(in[0], in[1], in[2]);
            }
            ++band_count;
            std::swap(row, previous_row);
        }
        end_run();
        png_read_end(f.png, f.info);
    });
    if (!decoded) {
        set_read_error(error, filename, f);
        return nullptr;
    }
    // An index past the palette is a broken file whose pixels are the loader's to choose.
    if (entries && largest_index >= entries) return nullptr;
    *width = w;
    *height = h;
    return pixmap.take();
}

}  // namespace quorvel::src
