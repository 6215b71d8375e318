#include "BoardPainter.hpp"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Log.hpp"
#include "Paths.hpp"
#include "Pictures.hpp"

namespace quorvel::src {

namespace {

using CairoContext = Owned<cairo_t, cairo_destroy>;

// Is the next event waiting for the lock screen a pointer motion?
bool motion_waiting() {
    if (Owned<GdkEvent, gdk_event_free> next{gdk_event_peek()})
        return next->type == GDK_MOTION_NOTIFY;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == MotionNotify;
}

// A drawing context on window in color (black when it is null or does not parse).
GdkGC* new_gc_in(GdkWindow* window, const char* color) {
    GdkColor rgb{};
    if (!color || !gdk_color_parse(color, &rgb)) rgb = GdkColor{};
    GdkGC* gc = gdk_gc_new(window);
    gdk_gc_set_rgb_fg_color(gc, &rgb);
    return gc;
}

// A disc's bounding box, as the X server's arc requests take it.
GdkRectangle disc_box(GesturePoint centre, int radius) {
    return GdkRectangle{centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
}

void draw_disc_through_toolkit(GdkWindow* window, GdkGC* gc, GesturePoint point, int radius) {
    // The toolkit clips to the area as it shows and keeps that clip between calls: one arc
    // request, where a repaint of the disc's box would cost a paint through an off-screen copy,
    // the cells under it and every older dot near it.
    const GdkRectangle box = disc_box(point, radius);
    gdk_draw_arc(window, gc, TRUE, box.x, box.y, box.width, box.height, 0, 360 * 64);
}

}  // namespace

BoardPainter::BoardPainter(GtkWidget* area, const Config& config) : area_(area), dot_(config) {}

GdkWindow* BoardPainter::target() const { return area_ ? area_->window : nullptr; }

std::string BoardPainter::picture_file(bool active) {
    return data_file(active ? "active.png" : "inactive.png");
}

const GObjectRef<GdkPixbuf>& BoardPainter::picture(bool active) {
    if (!pictures_[0]) {
        for (bool look : {false, true}) {
            std::string file = picture_file(look);
            g_autoptr(GError) error = nullptr;
            GdkPixbuf* pixbuf = load_picture(file.c_str(), &error);
            if (!pixbuf) {
                // The board cannot be shown without its pictures: stop before the window is.
                log::cannot_load(file.c_str(), error ? error->message : "unknown error");
                std::exit(EXIT_FAILURE);
            }
            pictures_[look ? 1 : 0].adopt(pixbuf);
        }
    }
    return pictures_[active ? 1 : 0];
}

void BoardPainter::prepare() {
    GdkWindow* window = target();
    if (!window) return;
    for (int i = 0; i < 2; ++i) {
        trail_gcs_[i].adopt(new_gc_in(window, dot_.colors[i]));
        dot_gcs_[i].adopt(new_gc_in(window, dot_.colors[i]));
    }
    if (!pictures_[0] || !pictures_[1]) return;
    // The board area need not be mapped for the upload.
    CairoContext board{gdk_cairo_create(window)};
    for (int look = 0; look < 2; ++look) {
        GdkPixbuf* pixbuf = pictures_[look].get();
        cell_sizes_[look][0] = gdk_pixbuf_get_width(pixbuf);
        cell_sizes_[look][1] = gdk_pixbuf_get_height(pixbuf);
        cell_surfaces_[look].reset(
            cairo_surface_create_similar(cairo_get_target(board.get()), CAIRO_CONTENT_COLOR_ALPHA,
                                         cell_sizes_[look][0], cell_sizes_[look][1]));
        CairoContext upload{cairo_create(cell_surfaces_[look].get())};
        cairo_set_operator(upload.get(), CAIRO_OPERATOR_SOURCE);
        gdk_cairo_set_source_pixbuf(upload.get(), pixbuf, 0, 0);
        cairo_paint(upload.get());
    }
}

void BoardPainter::release() {
    for (auto& gc : trail_gcs_) gc.release();
    for (auto& gc : dot_gcs_) gc.release();
    for (auto& surface : cell_surfaces_) surface.reset();
}

void BoardPainter::invalidate(int x, int y, int width, int height) {
    GdkWindow* window = target();
    if (!window) return;
    GdkRectangle area{x, y, width, height};
    gdk_window_invalidate_rect(window, &area, FALSE);
    invalid_ = true;
}

void BoardPainter::invalidate_cell(const GestureImage& cell) {
    GdkPixbuf* pixbuf = picture(cell.get_active()).get();
    GesturePoint at = cell.get_location();
    invalidate(at.x, at.y, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
}

void BoardPainter::show_cell(GestureImage& cell) {
    GdkPixbuf* pixbuf = picture(cell.get_active()).get();
    // The widget keeps showing the cell's look for whoever asks it; it never paints, so an
    // unchanged picture is not handed to it again, which would only have the toolkit lay out
    // and invalidate the cell once more.
    GtkImage* widget = cell.get_image() ? GTK_IMAGE(cell.get_image()) : nullptr;
    if (widget && !(gtk_image_get_storage_type(widget) == GTK_IMAGE_PIXBUF &&
                    gtk_image_get_pixbuf(widget) == pixbuf))
        gtk_image_set_from_pixbuf(widget, pixbuf);
    GesturePoint at = cell.get_location();
    invalidate(at.x, at.y, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
}

void BoardPainter::invalidate_all() {
    if (GdkWindow* window = target()) {
        gdk_window_invalidate_rect(window, nullptr, FALSE);
        invalid_ = true;
    }
}

void BoardPainter::paint_now() {
    if (GdkWindow* window = target()) gdk_window_process_updates(window, FALSE);
}

void BoardPainter::paint_now_unless_motion_waits() {
    if (invalid_ && !motion_waiting()) paint_now();
}

void BoardPainter::draw_disc(GesturePoint point, const char* color, int radius) {
    GdkWindow* window = target();
    if (!window || !color || !dot_gcs_[0]) return;
    // The trail's colours have their contexts; any other is set up for this disc alone.
    GObjectRef<GdkGC> own;
    GdkGC* gc = nullptr;
    for (int i = 0; i < 2 && !gc; ++i)
        if (dot_.colors[i] && (color == dot_.colors[i] || std::strcmp(color, dot_.colors[i]) == 0))
            gc = dot_gcs_[i].get();
    if (!gc) {
        own.adopt(new_gc_in(window, color));
        gc = own.get();
    }
    draw_disc_through_toolkit(window, gc, point, radius);
}

void BoardPainter::draw_dot(GesturePoint point) {
    GdkWindow* window = target();
    if (!window || !dot_gcs_[0]) return;
    for (int i = 0; i < 2; ++i)
        if (dot_.colors[i])
            draw_disc_through_toolkit(window, dot_gcs_[i].get(), point, dot_.radii[i]);
}

void BoardPainter::paint(const GdkRegion* region, const Board& board) {
    GdkWindow* window = target();
    if (!window) return;
    // The toolkit paints everything marked on the window in one expose.
    invalid_ = false;
    // A context only when a cell is in the way: most repaints are a trail dot's box.
    CairoContext cr;
    for (const auto& cell : *board.cells()) {
        if (!cell) continue;
        const int look = cell->get_active() ? 1 : 0;
        if (!cell_surfaces_[look]) continue;
        GesturePoint at = cell->get_location();
        GdkRectangle square{at.x, at.y, cell_sizes_[look][0], cell_sizes_[look][1]};
        if (gdk_region_rect_in(const_cast<GdkRegion*>(region), &square) ==
            GDK_OVERLAP_RECTANGLE_OUT)
            continue;
        if (!cr) {
            cr.reset(gdk_cairo_create(window));
            gdk_cairo_region(cr.get(), region);
            cairo_clip(cr.get());
        }
        cairo_set_source_surface(cr.get(), cell_surfaces_[look].get(), at.x, at.y);
        cairo_rectangle(cr.get(), square.x, square.y, square.width, square.height);
        cairo_fill(cr.get());
    }
    paint_trail(region, board);
}

void BoardPainter::paint_trail(const GdkRegion* region, const Board& board) {
    if (board.trail()->empty() || !trail_gcs_[0]) return;
    GdkRectangle clipbox;
    gdk_region_get_clipbox(region, &clipbox);
    std::vector<std::pair<uint32_t, GesturePoint>> dots;
    const int reach = dot_.reach();
    board.dots_near(BoardRect{clipbox.x, clipbox.y, clipbox.width, clipbox.height}, reach, dots);
    if (dots.empty()) return;

    // The discs go to the X server directly, into what the toolkit paints this expose on, with
    // the exposed region as the clip set once: through the toolkit every disc would set up its
    // drawing context's clip anew, which made a trail dot's repaint cost twice as much. The
    // contexts are used this way only, so the toolkit's idea of their clip never matters.
    GdkDrawable* drawable_of_paint = nullptr;
    int dx = 0, dy = 0;
    gdk_window_get_internal_paint_info(target(), &drawable_of_paint, &dx, &dy);
    Display* display = GDK_DRAWABLE_XDISPLAY(drawable_of_paint);
    Drawable drawable = GDK_DRAWABLE_XID(drawable_of_paint);
    g_autofree GdkRectangle* rectangles = nullptr;
    int count = 0;
    gdk_region_get_rectangles(const_cast<GdkRegion*>(region), &rectangles, &count);
    std::vector<XRectangle> clip(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        clip[i] = XRectangle{static_cast<short>(rectangles[i].x - dx),
                             static_cast<short>(rectangles[i].y - dy),
                             static_cast<unsigned short>(rectangles[i].width),
                             static_cast<unsigned short>(rectangles[i].height)};
    GC gcs[2];
    for (int i = 0; i < 2; ++i) {
        gcs[i] = gdk_x11_gc_get_xgc(trail_gcs_[i].get());
        XSetClipRectangles(display, gcs[i], 0, 0, clip.data(), count, Unsorted);
    }
    for (const auto& [index, p] : dots) {
        GdkRectangle reached = disc_box(p, reach);
        if (gdk_region_rect_in(const_cast<GdkRegion*>(region), &reached) ==
            GDK_OVERLAP_RECTANGLE_OUT)
            continue;
        for (int i = 0; i < 2; ++i) {
            const GdkRectangle box = disc_box(p, dot_.radii[i]);
            XFillArc(display, drawable, gcs[i], box.x - dx, box.y - dy, box.width, box.height, 0,
                     360 * 64);
        }
    }
}

}  // namespace quorvel::src
