// The only code that draws into the board area. Everything it paints follows from the board's
// state, in the area's expose handler: a change of the state invalidates the rectangle it
// changed, and what another client's window, a blanker or a mode change wiped is painted again
// the same way. The one exception is the trail's newest dot, drawn straight away over what the
// area shows (draw_disc), in the pixels an expose would give it later.
#pragma once

#include <gtk/gtk.h>

#include "Board.hpp"
#include "Config.hpp"
#include "GObjectRef.hpp"
#include "Support.hpp"

namespace quorvel::src {

class BoardPainter {
public:
    // Paints into the GDK window of area (lent: the lock window owns the widget), with the
    // trail's colours and widths of config. Nothing is painted until prepare().
    BoardPainter(GtkWidget* area, const Config& config);
    BoardPainter(const BoardPainter&) = delete;
    BoardPainter& operator=(const BoardPainter&) = delete;

    // Makes what painting needs on the X server, once the area is realized: the trail's two
    // drawing contexts, and the inactive and active cell pictures (lent) as server-side ARGB
    // pixmaps of the format the toolkit composites pixbufs with, so that a cell paints with one
    // composite and no image transfer or round trip.
    void prepare(GdkPixbuf* inactive, GdkPixbuf* active);
    // Lets go of everything prepare() made on the server.
    void release();

    // Marks a rectangle of the board area for repainting; nothing before the area is realized.
    void invalidate(int x, int y, int width, int height);
    // Marks the whole board area.
    void invalidate_all();
    // Paints what is invalid now, within the handler that changed the state.
    void paint_now();
    // The same, when something was marked since the last paint, unless more pointer motion is
    // already waiting (the lock screen fell behind): the repaint is then left to the last of it.
    void paint_now_unless_motion_waits();
    // Draws a disc of the trail's newest dot over what the area shows, straight away: in the
    // colour color (a GDK colour name or #RRGGBB; black when it does not parse), centred on point.
    // The trail's two discs drawn so are those that paint() puts over everything older at that
    // point, so no repaint is needed for them and an expose later paints the same pixels.
    void draw_disc(GesturePoint point, const char* color, int radius);

    // Paints region of the board area: the cells over the board's picture (the area's
    // background, which the toolkit has already put under the region), the trail over them.
    void paint(const GdkRegion* region, const Board& board);

private:
    GdkWindow* target() const;
    void paint_trail(const GdkRegion* region, const Board& board);

    GtkWidget* area_;
    const char* colors_[2];           // outer, inner; the settings' strings, lent
    int radii_[2];                    // outer, inner
    int reach_;                       // the largest radius and a pixel to spare
    GObjectRef<GdkGC> trail_gcs_[2];  // for paint(), their clip set behind the toolkit's back
    GObjectRef<GdkGC> dot_gcs_[2];    // for draw_disc(), used through the toolkit only
    bool invalid_ = false;            // marked since the last paint
    Owned<cairo_surface_t, cairo_surface_destroy> cell_surfaces_[2];
    int cell_sizes_[2][2] = {};  // width, height per look
};

}  // namespace quorvel::src
