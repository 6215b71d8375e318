// The board's state as plain data: its cells, the cells touched in the current gesture in touch
// order, the trail of pointer positions, and the one of three states the board is in, derived
// here only. Nothing in it draws or talks to the X server: the window changes it from input and
// timers, the painter paints from it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Config.hpp"
#include "GestureImage.hpp"
#include "GesturePoint.hpp"

namespace quorvel::src {

// Cell geometry of the board, in board-area pixels.
GesturePoint cell_location(const Config& config, int column, int row);
GesturePoint cell_centre(const Config& config, int column, int row);
// Where the board area goes on a screen of the given size, in window pixels: the configured
// place where all of it fits, else the far corner from the labels.
GesturePoint board_place(const Config& config, int screen_width, int screen_height);
// The touch test: is (x, y) strictly closer than radius to centre?
bool within_radius(int x, int y, GesturePoint centre, int radius);

// A trail dot: two concentric discs, the outer one drawn first, the inner one over it. What
// the settings make of them is worked out here only: the stroke prints their lines, the
// painter draws them as they come and again on every repaint.
struct TrailDot {
    const char* colors[2];  // outer, inner; the settings' strings, lent
    int radii[2];           // outer, inner
    explicit TrailDot(const Config& config);
    // How far a dot's discs can reach from its centre, with a pixel to spare.
    int reach() const;
};

// A rectangle of the board area, in its pixels.
struct BoardRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class Board {
public:
    enum class State {
        Idle,       // untouched cells, no trail
        Stroking,   // button 1 held: motion extends the gesture
        Lingering,  // released without a match: the gesture shows until its time-out
    };

    // A board of matrix x matrix unset cells on a square area of board_size pixels, with an
    // empty gesture.
    Board(int matrix, int board_size);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    State state() const {
        if (stroking_) return State::Stroking;
        return pending_ ? State::Lingering : State::Idle;
    }
    // Button 1 went down (true) or up (false) on the board.
    void set_stroking(bool stroking) { stroking_ = stroking; }
    // Whether an unmatched gesture waits for its time-out (the gesture timer runs).
    bool pending() const { return pending_; }
    void set_pending(bool pending) { pending_ = pending; }

    // The cells in column-major order (matrix * matrix entries, unset ones null).
    const std::shared_ptr<GestureImageList>& cells() const { return cells_; }
    // Empties every cell of the list.
    void clear_cells();
    // Cell (x, y), column x and row y; null off the board or while unset.
    std::shared_ptr<GestureImage> cell(int x, int y) const;
    // Puts value at (x, y); nothing happens off the board.
    void set_cell(int x, int y, std::shared_ptr<GestureImage> value);

    // The touched cells in touch order and the trail, lists of their own that a reset empties.
    const std::shared_ptr<GestureImageList>& touched() const { return touched_; }
    const std::shared_ptr<GesturePointList>& trail() const { return trail_; }
    // Replaces both by new empty lists.
    void new_gesture_lists();
    // Appends a pointer position to the trail, and to its index as it comes: the dots are
    // drawn as they come, so nothing else would index them until a repaint needs them all.
    void add_trail_point(GesturePoint p) {
        trail_->push_back(p);
        trail_index_.sync(trail_.get());
    }

    // What a touch of (x, y) did: the first cell in list order whose centre is closer than the
    // radius (null for none), and whether this touch activated it and appended it to the
    // touched cells.
    struct Touch {
        std::shared_ptr<GestureImage> cell;
        bool newly_touched = false;
    };
    Touch touch(int x, int y, int radius);

    // Ends the gesture: no touched cell, no trail point, every cell inactive.
    void clear_gesture();

    // The trail's dots, in trail order, whose discs of the given reach can overlap area, each
    // with its index in the trail. A dot that a later dot at the same position hides is left
    // out: discs are opaque and all the same size.
    void dots_near(const BoardRect& area, int reach,
                   std::vector<std::pair<uint32_t, GesturePoint>>& out) const;

private:
    // Where cell (x, y) is in the column-major cell list; nothing off the board.
    bool cell_index(int x, int y, size_t& index) const;

    // The trail by where its dots lie, so that a repaint of a small rectangle looks only at
    // the dots near it instead of the whole trail. Kept in step with the trail as it grows;
    // emptied with it by every reset, since an emptied trail soon grows back to the length
    // the index had seen, and its length alone cannot tell the new dots from the old.
    struct TrailIndex {
        static constexpr int kBucket = 32;  // pixels per side of a bucket
        int columns = 1, rows = 1;
        // Per bucket, the positions that lie in it; per position, its last dot in the trail.
        std::vector<std::vector<uint64_t>> buckets;
        std::unordered_map<uint64_t, uint32_t> last;
        const GesturePointList* list = nullptr;
        size_t indexed = 0;

        explicit TrailIndex(int board_size);
        void clear();
        void sync(const GesturePointList* points);
        void near(const BoardRect& area, int reach,
                  std::vector<std::pair<uint32_t, GesturePoint>>& out) const;
    };

    int matrix_;
    bool stroking_ = false;
    bool pending_ = false;
    std::shared_ptr<GestureImageList> cells_;
    std::shared_ptr<GestureImageList> touched_;
    std::shared_ptr<GesturePointList> trail_;
    mutable TrailIndex trail_index_;
};

}  // namespace quorvel::src
