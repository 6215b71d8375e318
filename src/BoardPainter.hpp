// The only code that draws into the board area, and the keeper of the cell pictures it draws.
// What it paints follows from the board's state: a change of the state invalidates the
// rectangle it changed, painted in the area's expose handler (paint), where what another
// client's window, a blanker or a mode change wiped is painted again the same way. The one
// exception is the trail's newest dot, drawn straight away over what the area shows
// (draw_dot), in the pixels an expose would give it later.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "Board.hpp"
#include "Config.hpp"
#include "GObjectRef.hpp"
#include "Stroke.hpp"
#include "Support.hpp"

namespace quorvel::src {

class BoardPainter final : public StrokeCanvas {
public:
    // Paints into the GDK window of area (lent: the lock window owns the widget), with the
    // trail's colours and widths of config. Nothing is painted until prepare().
    BoardPainter(GtkWidget* area, const Config& config);
    BoardPainter(const BoardPainter&) = delete;
    BoardPainter& operator=(const BoardPainter&) = delete;

    // The cell picture of a look, decoded on first use (both looks then, the inactive first)
    // and kept for the run. A picture that cannot be read ends the process: the board cannot
    // be shown without it.
    const GObjectRef<GdkPixbuf>& picture(bool active);
    static std::string picture_file(bool active);

    // Makes what painting needs on the X server, once the area is realized: the trail's two
    // drawing contexts, and the cell pictures, if decoded by then, as server-side ARGB pixmaps
    // of the format the toolkit composites pixbufs with, so that a cell paints with one
    // composite and no image transfer or round trip.
    void prepare();
    // Lets go of everything prepare() made on the server.
    void release();

    // Marks a rectangle of the board area for repainting; nothing before the area is realized.
    void invalidate(int x, int y, int width, int height);
    // Marks the whole board area.
    void invalidate_all();
    // Marks the square of the cell's picture in its look.
    void invalidate_cell(const GestureImage& cell);
    // Paints what is invalid now, within the handler that changed the state.
    void paint_now();
    // Draws a disc over what the area shows, straight away: in the colour color (a GDK colour
    // name or #RRGGBB; black when it does not parse), centred on point.
    void draw_disc(GesturePoint point, const char* color, int radius) override;

    // What the stroke changes. The cell's widget is given the picture of its look (it never
    // paints: the board is painted whole here) and its square is marked.
    void show_cell(GestureImage& cell) override;
    void clear() override { invalidate_all(); }
    // The newest dot's discs, drawn as draw_disc draws them: they are those that paint() puts
    // over everything older at that point, so no repaint is needed for them and an expose later
    // paints the same pixels.
    void draw_dot(GesturePoint point) override;
    // paint_now(), when something was marked since the last paint, unless more pointer motion
    // is already waiting (the lock screen fell behind): the repaint is then left to the last.
    void paint_now_unless_motion_waits() override;

    // Paints region of the board area: the cells over the board's picture (the area's
    // background, which the toolkit has already put under the region), the trail over them.
    void paint(const GdkRegion* region, const Board& board);

private:
    GdkWindow* target() const;
    void paint_trail(const GdkRegion* region, const Board& board);

    GtkWidget* area_;
    const TrailDot dot_;
    GObjectRef<GdkGC> trail_gcs_[2];     // for paint(), their clip set behind the toolkit's back
    GObjectRef<GdkGC> dot_gcs_[2];       // for draw_dot() and draw_disc(), through the toolkit
    bool invalid_ = false;               // marked since the last paint
    GObjectRef<GdkPixbuf> pictures_[2];  // inactive, active
    Owned<cairo_surface_t, cairo_surface_destroy> cell_surfaces_[2];
    int cell_sizes_[2][2] = {};  // width, height per look
};

}  // namespace quorvel::src
