// The lock screen's own PNG reader against the toolkit's loader and pixbuf drawing, over PNG
// files of every kind the reader takes, declines or cannot finish: the pictures it gives (as
// pixbufs and as pixmaps on the X server) must equal the toolkit's to the bit, and for every
// other file the answer, picture or error, must be the loader's.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Decorator.hpp"
#include "GObjectRef.hpp"
#include "Pictures.hpp"
#include "PngPicture.hpp"
#include "lockscreen.hpp"

using quorvel::src::GObjectRef;
namespace pictures = quorvel::src;
using quorvel::src::Decorators::Decorator;

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gtk_init(nullptr, nullptr); }
};
const auto* gui_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// A PNG file written with libpng: a pattern over every sample value, so that a channel put in
// the wrong place, an off-by-one row or a lost palette entry shows.
struct Kind {
    const char* name;
    int color_type;
    int bit_depth = 8;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk
    bool index_past_palette = false;
    bool truncated = false;  // the image data cut short
    // Which of the two ways of the reader takes the file; the toolkit's loader does the rest.
    bool pixbuf_read = false;
    bool pixmap_read = false;
    int repeat = 1;  // rows repeat in runs of this many, as in a picture of flat areas
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

void write_png(const std::string& path, const Kind& kind, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_FALSE(setjmp(png_jmpbuf(png)));
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, kind.bit_depth, kind.color_type,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const int entries = 200;
    if (kind.color_type == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(entries);
        for (int i = 0; i < entries; ++i)
            palette[i] = {png_byte(i * 7), png_byte(255 - i), png_byte(i * 13 + 5)};
        png_set_PLTE(png, info, palette.data(), entries);
        if (kind.transparency) {
            std::vector<png_byte> alpha(entries);
            for (int i = 0; i < entries; ++i) alpha[i] = png_byte(i * 5);
            png_set_tRNS(png, info, alpha.data(), entries, nullptr);
        }
    } else if (kind.transparency) {
        png_color_16 colour{};
        colour.red = 30, colour.green = 60, colour.blue = 90, colour.gray = 30;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // A broken file on purpose: libpng would refuse to write an index past the palette.
    if (kind.index_past_palette) png_set_check_for_invalid_index(png, 0);
    png_write_info(png, info);
    if (kind.interlaced) png_set_interlace_handling(png);
    const int channels = kind.color_type == PNG_COLOR_TYPE_RGB         ? 3
                         : kind.color_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                       : 1;
    const int bytes = kind.bit_depth / 8;
    std::vector<png_byte> row(size_t(width) * channels * bytes);
    const int passes = kind.interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            const int from = y / kind.repeat;
            for (size_t i = 0; i < row.size(); ++i) {
                const size_t x = i / (channels * bytes);
                int v = int((x * 3 + size_t(from) * 11 + i % (channels * bytes) * 50) % 256);
                if (kind.color_type == PNG_COLOR_TYPE_PALETTE)
                    v = kind.index_past_palette && x == 7 && from == 3 ? entries + 10 : v % entries;
                if (kind.color_type != PNG_COLOR_TYPE_PALETTE && x % 5 == 0 && from % 4 == 0)
                    v = i % channels == 0 ? 30 : i % channels == 1 ? 60 : 90;  // the tRNS colour
                row[i] = png_byte(v);
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    if (kind.truncated) std::filesystem::resize_file(path, std::filesystem::file_size(path) - 40);
}

const Kind kKinds[] = {
    {"palette", PNG_COLOR_TYPE_PALETTE, 8, false, false, false, false, true, true},
    {"palette_with_transparency", PNG_COLOR_TYPE_PALETTE, 8, false, true, false, false, true,
     false},
    {"palette_index_past_its_end", PNG_COLOR_TYPE_PALETTE, 8, false, false, true, false, true,
     false},
    {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false, false, false, true, true},
    {"rgb_with_transparent_colour", PNG_COLOR_TYPE_RGB, 8, false, true, false, false, true, false},
    {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, false, false, true, false},
    // Runs of five equal rows, one across the end of the pixmap's first band of rows.
    {"palette_rows_repeated", PNG_COLOR_TYPE_PALETTE, 8, false, false, false, false, true, true, 5},
    {"rgb_rows_repeated", PNG_COLOR_TYPE_RGB, 8, false, false, false, false, true, true, 5},
    {"grey", PNG_COLOR_TYPE_GRAY},
    {"rgb_16_bit", PNG_COLOR_TYPE_RGB, 16},
    {"rgb_interlaced", PNG_COLOR_TYPE_RGB, 8, true},
    {"palette_truncated", PNG_COLOR_TYPE_PALETTE, 8, false, false, false, true},
    {"rgb_truncated", PNG_COLOR_TYPE_RGB, 8, false, false, false, true},
};

std::string temp_path(const char* name) {
    static const std::string dir = [] {
        std::string tmpl = std::filesystem::temp_directory_path() / "quorvel-pictures.XXXXXX";
        return std::string(mkdtemp(tmpl.data()));
    }();
    return dir + "/" + name + ".png";
}

// Every sample of the two pixbufs, row by row (the padding at a row's end is not a sample).
void expect_same_pixbuf(GdkPixbuf* ours, GdkPixbuf* loaders) {
    ASSERT_EQ(gdk_pixbuf_get_width(ours), gdk_pixbuf_get_width(loaders));
    ASSERT_EQ(gdk_pixbuf_get_height(ours), gdk_pixbuf_get_height(loaders));
    ASSERT_EQ(gdk_pixbuf_get_has_alpha(ours), gdk_pixbuf_get_has_alpha(loaders));
    ASSERT_EQ(gdk_pixbuf_get_n_channels(ours), gdk_pixbuf_get_n_channels(loaders));
    ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(ours), 8);
    const size_t bytes = size_t(gdk_pixbuf_get_width(ours)) * gdk_pixbuf_get_n_channels(ours);
    for (int y = 0; y < gdk_pixbuf_get_height(ours); ++y)
        ASSERT_EQ(
            std::memcmp(gdk_pixbuf_get_pixels(ours) + y * gdk_pixbuf_get_rowstride(ours),
                        gdk_pixbuf_get_pixels(loaders) + y * gdk_pixbuf_get_rowstride(loaders),
                        bytes),
            0)
            << "row " << y;
}

// The pixmaps' contents as the X server holds them, every bit of every pixel word.
void expect_same_pixmap(GdkPixmap* ours, GdkPixmap* drawn, int width, int height) {
    GObjectRef<GdkImage> a, b;
    a.adopt(gdk_drawable_get_image(GDK_DRAWABLE(ours), 0, 0, width, height));
    b.adopt(gdk_drawable_get_image(GDK_DRAWABLE(drawn), 0, 0, width, height));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->bpl, b->bpl);
    const size_t bytes = size_t(width) * a->bpp;
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(static_cast<guchar*>(a->mem) + y * a->bpl,
                              static_cast<guchar*>(b->mem) + y * b->bpl, bytes),
                  0)
            << "row " << y;
}

class PngReader : public ::testing::TestWithParam<Kind> {};

TEST_P(PngReader, GivesWhatTheToolkitGives) {
    const Kind& kind = GetParam();
    // An odd width (a pixbuf row is padded), and more rows than one band of the pixmap upload.
    const int width = 301, height = 250;
    const std::string path = temp_path(kind.name);
    write_png(path, kind, width, height);

    GError* loader_error = nullptr;
    GObjectRef<GdkPixbuf> loaders;
    loaders.adopt(gdk_pixbuf_new_from_file(path.c_str(), &loader_error));
    ASSERT_EQ(!loaders, kind.truncated) << (loader_error ? loader_error->message : "");

    // The pixbuf reader.
    GObjectRef<GdkPixbuf> read;
    read.adopt(pictures::read_png_pixbuf(path.c_str()));
    EXPECT_EQ(bool(read), kind.pixbuf_read);
    if (read) expect_same_pixbuf(read.get(), loaders.get());

    // The picture loader, reader or not: the loader's picture, or the loader's error.
    GError* error = nullptr;
    GObjectRef<GdkPixbuf> loaded;
    loaded.adopt(pictures::load_picture(path.c_str(), &error));
    if (loaders) {
        ASSERT_TRUE(loaded) << (error ? error->message : "");
        expect_same_pixbuf(loaded.get(), loaders.get());
    } else {
        EXPECT_FALSE(loaded);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->message, loader_error->message);
    }
    g_clear_error(&error);
    g_clear_error(&loader_error);

    // The pixmap: decoded straight into it, or drawn from the loader's pixbuf; either way what
    // the toolkit's pixbuf drawing puts on the server.
    GdkWindow* root = gdk_get_default_root_window();
    int w = 0, h = 0;
    GObjectRef<GdkPixmap> direct;
    direct.adopt(pictures::read_png_pixmap(path.c_str(), GDK_DRAWABLE(root), &w, &h));
    EXPECT_EQ(bool(direct), kind.pixmap_read);
    GObjectRef<GdkPixmap> pixmap;
    pixmap.adopt(Decorator::load_pixmap_from_file(path.c_str(), GDK_DRAWABLE(root)));
    ASSERT_EQ(bool(pixmap), bool(loaders));
    if (!loaders) return;
    GObjectRef<GdkPixmap> drawn;
    drawn.adopt(gdk_pixmap_new(GDK_DRAWABLE(root), width, height, -1));
    gdk_draw_pixbuf(GDK_DRAWABLE(drawn.get()), nullptr, loaders.get(), 0, 0, 0, 0, width, height,
                    GDK_RGB_DITHER_NONE, 0, 0);
    if (direct) {
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        expect_same_pixmap(direct.get(), drawn.get(), width, height);
    }
    // A pixbuf with transparency is blended into whatever a new pixmap holds; only an opaque
    // one gives the same pixmap twice.
    if (!gdk_pixbuf_get_has_alpha(loaders.get()))
        expect_same_pixmap(pixmap.get(), drawn.get(), width, height);
}

INSTANTIATE_TEST_SUITE_P(Each, PngReader, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The pictures the lock screen ships, as pixbufs and as pixmaps.
TEST(PngReader, TakesTheShippedPictures) {
    for (const std::string& name : rig::picture_names()) {
        const std::string path = rig::data_path(name);
        GObjectRef<GdkPixbuf> read, loaders;
        read.adopt(pictures::read_png_pixbuf(path.c_str()));
        loaders.adopt(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
        ASSERT_TRUE(read && loaders) << name;
        expect_same_pixbuf(read.get(), loaders.get());
        const int width = gdk_pixbuf_get_width(loaders.get());
        const int height = gdk_pixbuf_get_height(loaders.get());
        GdkWindow* root = gdk_get_default_root_window();
        int w = 0, h = 0;
        GObjectRef<GdkPixmap> direct, drawn;
        direct.adopt(pictures::read_png_pixmap(path.c_str(), GDK_DRAWABLE(root), &w, &h));
        drawn.adopt(gdk_pixmap_new(GDK_DRAWABLE(root), width, height, -1));
        gdk_draw_pixbuf(GDK_DRAWABLE(drawn.get()), nullptr, loaders.get(), 0, 0, 0, 0, width,
                        height, GDK_RGB_DITHER_NONE, 0, 0);
        ASSERT_TRUE(direct) << name;
        expect_same_pixmap(direct.get(), drawn.get(), width, height);
    }
}

// The toolkit's loader guesses a file's format from its content before it reads it, and takes
// a PNG file whose bytes 44 to 47 read "SCRM" (here the palette's second and third colours)
// for a tracker module, which it refuses. The reader takes the file for what its signature
// says it is, and decodes what the toolkit's PNG loader decodes when told it is a PNG.
TEST(PngReader, TakesAPngTheLoaderGuessesToBeAnotherFormat) {
    const std::string path = temp_path("scrm");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_FALSE(setjmp(png_jmpbuf(png)));
    png_init_io(png, file);
    const int width = 80, height = 2;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{20, 27, 37}, {'S', 'C', 'R'}, {'M', 29, 40}, {200, 100, 50}};
    png_set_PLTE(png, info, palette, 4);
    png_write_info(png, info);
    std::vector<png_byte> row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[size_t(x)] = png_byte((x + y) % 4);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);

    GError* error = nullptr;
    GObjectRef<GdkPixbuf> guessed;
    guessed.adopt(gdk_pixbuf_new_from_file(path.c_str(), &error));
    ASSERT_FALSE(guessed) << "the loader now reads it: this case is no longer needed";
    EXPECT_TRUE(g_error_matches(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE));
    g_clear_error(&error);

    gchar* bytes = nullptr;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents(path.c_str(), &bytes, &size, nullptr));
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<guchar*>(bytes), size, nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    g_free(bytes);
    GObjectRef<GdkPixbuf> as_png;
    as_png.reset(gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);

    GObjectRef<GdkPixbuf> loaded;
    loaded.adopt(pictures::load_picture(path.c_str(), &error));
    ASSERT_TRUE(loaded) << (error ? error->message : "");
    expect_same_pixbuf(loaded.get(), as_png.get());
}

// Files that are no pictures at all: nothing read, nothing blocked on.
TEST(PngReader, DeclinesWhatIsNoPngFile) {
    const std::string text = temp_path("text");
    std::FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("\x89PNG\r\n\x1a\n but then nothing of one", f);
    std::fclose(f);
    const std::string fifo = temp_path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int w = 0, h = 0;
    for (const std::string& path : {text, fifo, temp_path("missing")}) {
        EXPECT_EQ(pictures::read_png_pixbuf(path.c_str()), nullptr) << path;
        EXPECT_EQ(pictures::read_png_pixmap(path.c_str(),
                                            GDK_DRAWABLE(gdk_get_default_root_window()), &w, &h),
                  nullptr)
            << path;
    }
}

}  // namespace
