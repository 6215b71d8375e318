// Draws the lock screen's four pictures: make-pictures OUTPUT_DIR
//
// The pictures are generated rather than hand-painted so that a change of colour or size is a
// one-line edit here, and so that the colours tests probe are known exactly. Every shape is
// opaque: the lock screen draws the cell pictures straight onto the board again and again
// (inactive, then active over it), and a translucent edge would darken a little more with each
// redraw and let the inactive ring show through the active one. Each cell picture therefore
// carries the board's panel colour in its corners, and the board is flat under every cell.
//
// Colours that tests can rely on (8-bit RGB; pixel positions are inside each picture):
//   inactive.png  centre (40,40)          #8796ab  (135,150,171)  flat within 5 px of the centre
//                 ring at radius 30       #4b5b70  (75,91,112)    e.g. pixel (70,40)
//                 corners, e.g. (2,2)     #141b25  (20,27,37)     = board panel
//   active.png    centre (40,40)          #e6f6ff  (230,246,255)  flat within 8 px of the centre
//                 ring at radius 30       #38bdf8  (56,189,248)   e.g. pixel (70,40)
//                 between dot and ring    #0e3a57  (14,58,87)     e.g. pixel (58,40)
//                 corners, e.g. (2,2)     #141b25  (20,27,37)     = board panel
//   board_bk.png  panel, e.g. (20,20) and everything from 30 to 449 in both directions
//                                         #141b25  (20,27,37)
//   bk.png        window, e.g. (10,10)    #111821  (17,24,33)     (a vertical gradient: the
//                                         same row of board_bk.png outside its panel matches)
//                 label panel around both labels, e.g. (40,190): all of x 40..279 in
//                 y 190..283 and y 296..389
//                                         #000000  (0,0,0)        = the labels' own background
// The trail the lock screen draws (yellow ring #ffff00, green core #00ff00) is far from all of
// these, so tests can tell trail, cells and board apart by colour alone.
//
// A picture with at most 256 colours is written as a palette PNG (lossless here: the palette
// holds every colour exactly), others as 8-bit RGB; both at the highest zlib level, because the
// device decodes them at every start.

#include <cairo.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kPanel{20, 27, 37};
constexpr Rgb kPanelEdge{34, 45, 58};
constexpr Rgb kWindowTop{17, 24, 33};
constexpr Rgb kWindowBottom{9, 12, 18};
constexpr Rgb kLabelPanel{0, 0, 0};
constexpr Rgb kLabelPanelEdge{31, 41, 53};
constexpr Rgb kInactiveRing{75, 91, 112};
constexpr Rgb kInactiveWell{25, 33, 45};
constexpr Rgb kInactiveDot{135, 150, 171};
constexpr Rgb kActiveRing{56, 189, 248};
constexpr Rgb kActiveWell{14, 58, 87};
constexpr Rgb kActiveDot{230, 246, 255};
constexpr Rgb kIcon{75, 91, 112};

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr int kBoardSize = 480;
constexpr int kBoardTop = 0;  // the board's row 0 is the window's row kBoardTop
constexpr int kCellSize = 80;

void set_source(cairo_t* cr, Rgb c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// The window's vertical gradient, one exact colour per row. Both the window background and the
// board's rim use it, so the seam at the board's left edge disappears.
Rgb window_row(int y) {
    double t = double(y) / (kScreenHeight - 1);
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return {mix(kWindowTop.r, kWindowBottom.r), mix(kWindowTop.g, kWindowBottom.g),
            mix(kWindowTop.b, kWindowBottom.b)};
}

void fill_window_gradient(cairo_t* cr, int width, int height, int first_row) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int y = 0; y < height; ++y) {
        set_source(cr, window_row(first_row + y));
        cairo_rectangle(cr, 0, y, width, 1);
        cairo_fill(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void disc(cairo_t* cr, double cx, double cy, double r, Rgb c) {
    set_source(cr, c);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
}

void ring(cairo_t* cr, double cx, double cy, double r, double width, Rgb c) {
    set_source(cr, c);
    cairo_set_line_width(cr, width);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_stroke(cr);
}

// A closed padlock above the clock: says "locked" without words, in the inactive ring's colour
// so it stays quiet next to the white clock.
void padlock(cairo_t* cr, double cx, double top) {
    set_source(cr, kIcon);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    double shackle_r = 9;
    cairo_move_to(cr, cx - shackle_r, top + 20);
    cairo_line_to(cr, cx - shackle_r, top + shackle_r + 2);
    cairo_arc(cr, cx, top + shackle_r + 2, shackle_r, M_PI, 2 * M_PI);
    cairo_line_to(cr, cx + shackle_r, top + 20);
    cairo_stroke(cr);
    rounded_rect(cr, cx - 15, top + 19, 30, 23, 4);
    cairo_fill(cr);
    disc(cr, cx, top + 28, 3.2, kLabelPanel);
    set_source(cr, kLabelPanel);
    cairo_rectangle(cr, cx - 1.5, top + 28, 3, 8);
    cairo_fill(cr);
}

cairo_surface_t* draw_window_background() {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenWidth, kScreenHeight);
    cairo_t* cr = cairo_create(s);
    fill_window_gradient(cr, kScreenWidth, kScreenHeight, 0);

    // One black panel holds the clock and the prompt, so the labels' black boxes are part of
    // the design instead of holes in it.
    rounded_rect(cr, 34.5, 112.5, 251, 291, 18);
    set_source(cr, kLabelPanel);
    cairo_fill_preserve(cr);
    set_source(cr, kLabelPanelEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    padlock(cr, 160, 134);

    // A hairline between the clock (ends at 279) and the prompt (starts at 300).
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    set_source(cr, kLabelPanelEdge);
    cairo_rectangle(cr, 90, 289, 140, 1);
    cairo_fill(cr);

    cairo_destroy(cr);
    return s;
}

cairo_surface_t* draw_board_background() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBoardSize, kBoardSize);
    cairo_t* cr = cairo_create(s);
    fill_window_gradient(cr, kBoardSize, kBoardSize, kBoardTop);
    // The panel is flat: the cell pictures are opaque and carry this colour in their corners.
    rounded_rect(cr, 12.5, 12.5, 455, 455, 20);
    set_source(cr, kPanel);
    cairo_fill_preserve(cr);
    set_source(cr, kPanelEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return s;
}

// The geometric centre of an 80-pixel picture lies between pixels 39 and 40; everything is
// drawn around it so the picture is symmetric.
constexpr double kMid = kCellSize / 2.0;

cairo_surface_t* draw_inactive_point() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCellSize, kCellSize);
    cairo_t* cr = cairo_create(s);
    set_source(cr, kPanel);
    cairo_paint(cr);
    disc(cr, kMid, kMid, 30, kInactiveWell);
    ring(cr, kMid, kMid, 30, 3, kInactiveRing);
    disc(cr, kMid, kMid, 7.5, kInactiveDot);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* draw_active_point() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCellSize, kCellSize);
    cairo_t* cr = cairo_create(s);
    set_source(cr, kPanel);
    cairo_paint(cr);

    // A soft glow around the ring makes a touched point readable at a glance; it fades out
    // before the picture's edge, so the square never shows against the panel.
    cairo_pattern_t* glow = cairo_pattern_create_radial(kMid, kMid, 31, kMid, kMid, 39);
    cairo_pattern_add_color_stop_rgba(glow, 0, kActiveRing.r / 255.0, kActiveRing.g / 255.0,
                                      kActiveRing.b / 255.0, 0.35);
    cairo_pattern_add_color_stop_rgba(glow, 1, kActiveRing.r / 255.0, kActiveRing.g / 255.0,
                                      kActiveRing.b / 255.0, 0.0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, kMid, kMid, 39, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);

    disc(cr, kMid, kMid, 30, kActiveWell);
    ring(cr, kMid, kMid, 30, 4, kActiveRing);
    disc(cr, kMid, kMid, 11, kActiveDot);
    cairo_destroy(cr);
    return s;
}

Rgb pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

bool write_png(cairo_surface_t* s, const std::string& path) {
    int w = cairo_image_surface_get_width(s);
    int h = cairo_image_surface_get_height(s);

    std::vector<std::vector<png_byte>> rgb(h, std::vector<png_byte>(w * 3));
    std::map<uint32_t, int> palette_index;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb c = pixel(s, x, y);
            rgb[y][x * 3] = png_byte(c.r);
            rgb[y][x * 3 + 1] = png_byte(c.g);
            rgb[y][x * 3 + 2] = png_byte(c.b);
            palette_index.emplace(uint32_t(c.r << 16 | c.g << 8 | c.b), 0);
        }
    }
    bool indexed = palette_index.size() <= 256;

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "%s: cannot write PNG\n", path.c_str());
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);

    std::vector<std::vector<png_byte>> rows;
    if (indexed) {
        std::vector<png_color> colours;
        for (auto& [key, index] : palette_index) {
            index = int(colours.size());
            colours.push_back({png_byte(key >> 16), png_byte(key >> 8), png_byte(key)});
        }
        int depth = colours.size() <= 2    ? 1
                    : colours.size() <= 4  ? 2
                    : colours.size() <= 16 ? 4
                                           : 8;
        png_set_IHDR(png, info, w, h, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
        png_set_filter(png, 0, PNG_FILTER_NONE);  // filters only hurt indexed data
        rows.assign(h, std::vector<png_byte>((w * depth + 7) / 8, 0));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t key =
                    uint32_t(rgb[y][x * 3] << 16 | rgb[y][x * 3 + 1] << 8 | rgb[y][x * 3 + 2]);
                int index = palette_index[key];
                int bit = x * depth;
                rows[y][bit / 8] |= png_byte(index << (8 - depth - bit % 8));
            }
        }
    } else {
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        rows = rgb;
    }
    std::vector<png_bytep> row_pointers;
    for (auto& r : rows) row_pointers.push_back(r.data());
    png_write_info(png, info);
    png_write_image(png, row_pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        return false;
    }
    std::printf("%s: %dx%d, %s, %zu colours\n", path.c_str(), w, h, indexed ? "palette" : "RGB",
                palette_index.size());
    return true;
}

// The colours promised at the top of this file, checked on what was drawn, so that a design
// change cannot silently break the tests that rely on them.
struct Probe {
    const char* picture;
    cairo_surface_t* surface;
    int x, y;
    Rgb expected;
};

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-pictures OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    if (!dir.empty() && dir.back() != '/') dir += '/';

    cairo_surface_t* window = draw_window_background();
    cairo_surface_t* board = draw_board_background();
    cairo_surface_t* inactive = draw_inactive_point();
    cairo_surface_t* active = draw_active_point();

    std::vector<Probe> probes = {
        {"bk.png", window, 10, 10, kWindowTop},
        {"bk.png", window, 40, 190, kLabelPanel},
        {"bk.png", window, 279, 283, kLabelPanel},
        {"bk.png", window, 40, 296, kLabelPanel},
        {"bk.png", window, 279, 389, kLabelPanel},
        {"bk.png", window, 50, 200, kLabelPanel},
        {"bk.png", window, 269, 379, kLabelPanel},
        {"board_bk.png", board, 20, 20, kPanel},
        {"board_bk.png", board, 30, 449, kPanel},
        {"board_bk.png", board, 449, 30, kPanel},
        {"inactive.png", inactive, 40, 40, kInactiveDot},
        {"inactive.png", inactive, 35, 40, kInactiveDot},
        {"inactive.png", inactive, 70, 40, kInactiveRing},
        {"inactive.png", inactive, 2, 2, kPanel},
        {"active.png", active, 40, 40, kActiveDot},
        {"active.png", active, 32, 40, kActiveDot},
        {"active.png", active, 70, 40, kActiveRing},
        {"active.png", active, 58, 40, kActiveWell},
        {"active.png", active, 2, 2, kPanel},
    };
    bool ok = true;
    for (const Probe& p : probes) {
        Rgb got = pixel(p.surface, p.x, p.y);
        if (!same(got, p.expected)) {
            std::fprintf(stderr, "%s (%d,%d): drew (%d,%d,%d), promised (%d,%d,%d)\n", p.picture,
                         p.x, p.y, got.r, got.g, got.b, p.expected.r, p.expected.g, p.expected.b);
            ok = false;
        }
    }
    // The board must be flat wherever a cell picture lands, or the opaque pictures would show
    // their square outline.
    for (int y = 30; y < kBoardSize - 30 && ok; ++y)
        for (int x = 30; x < kBoardSize - 30 && ok; ++x)
            if (!same(pixel(board, x, y), kPanel)) {
                std::fprintf(stderr, "board_bk.png (%d,%d) is not the panel colour\n", x, y);
                ok = false;
            }
    // The board's rim continues the window's gradient row by row.
    for (int y = 0; y < kBoardSize && ok; ++y)
        if (!same(pixel(board, 2, y), pixel(window, 2, kBoardTop + y))) {
            std::fprintf(stderr, "board_bk.png row %d does not continue bk.png\n", y);
            ok = false;
        }

    if (ok) {
        ok = write_png(window, dir + "bk.png") && write_png(board, dir + "board_bk.png") &&
             write_png(inactive, dir + "inactive.png") && write_png(active, dir + "active.png");
    }
    for (cairo_surface_t* s : {window, board, inactive, active}) cairo_surface_destroy(s);
    return ok ? 0 : 1;
}
