#include "Board.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::src {

GesturePoint cell_location(const Config& config, int column, int row) {
    int step = config.get_image_size() + config.get_spacing();
    return GesturePoint{config.get_margin() + step * column, config.get_margin() + step * row};
}

GesturePoint cell_centre(const Config& config, int column, int row) {
    GesturePoint location = cell_location(config, column, row);
    auto half = static_cast<int32_t>(config.get_image_size() / 2.0);
    return GesturePoint{location.x + half, location.y + half};
}

GesturePoint board_place(const Config& config, int screen_width, int screen_height) {
    const int size = config.get_board_size();
    GesturePoint at{config.get_board_x(), config.get_board_y()};
    // Where the configured place is off the screen (a panel turned upright), the board goes
    // to the far corner from the labels, where all of it can be touched.
    if (at.x + size > screen_width || at.y + size > screen_height)
        at = {std::max(0, screen_width - size), std::max(0, screen_height - size)};
    return at;
}

bool within_radius(int x, int y, GesturePoint centre, int radius) {
    // Doubles keep the squares from overflowing int. The comparison is strict: an offset of (3, 4)
    // is inside radius 6 but not radius 5, and radius 0 matches nothing.
    double dx = static_cast<double>(x) - centre.x;
    double dy = static_cast<double>(y) - centre.y;
    return radius > std::sqrt(dx * dx + dy * dy);
}

TrailDot::TrailDot(const Config& config)
    : colors{config.get_line_outer_color(), config.get_line_inner_color()} {
    const int inner = config.get_line_inner_width() / 2;
    radii[0] = inner + config.get_line_outer_width();
    radii[1] = inner;
}

int TrailDot::reach() const { return std::max({radii[0], radii[1], 0}) + 1; }

Board::Board(int matrix, int board_size)
    : matrix_(std::max(matrix, 0)),
      touched_(std::make_shared<GestureImageList>()),
      trail_(std::make_shared<GesturePointList>()),
      trail_index_(board_size) {
    clear_cells();
}

void Board::clear_cells() {
    const auto side = static_cast<size_t>(matrix_);
    cells_ = std::make_shared<GestureImageList>(side * side);
}

bool Board::cell_index(int x, int y, size_t& index) const {
    if (x < 0 || y < 0 || x >= matrix_ || y >= matrix_) return false;
    // With matrix_ 3, (1, 2) is slot 5: x picks the run of three and y the place in it.
    index = static_cast<size_t>(x) * static_cast<size_t>(matrix_) + static_cast<size_t>(y);
    return true;
}

std::shared_ptr<GestureImage> Board::cell(int x, int y) const {
    size_t index = 0;
    return cell_index(x, y, index) ? (*cells_)[index] : nullptr;
}

void Board::set_cell(int x, int y, std::shared_ptr<GestureImage> value) {
    size_t index = 0;
    if (cell_index(x, y, index)) (*cells_)[index] = std::move(value);
}

// Other holders of the old lists keep that gesture intact, unlike with clear_gesture(). The cells'
// active flags stay as they are.
void Board::new_gesture_lists() {
    touched_ = std::make_shared<GestureImageList>();
    trail_ = std::make_shared<GesturePointList>();
}

Board::Touch Board::touch(int x, int y, int radius) {
    Touch result;
    for (const auto& cell : *cells_) {
        if (cell && within_radius(x, y, cell->get_conter_point(), radius)) {
            result.cell = cell;
            break;
        }
    }
    // The active flag keeps a cell from entering touched_ twice; a repeat touch still returns the
    // cell, but without setting newly_touched.
    if (result.cell && !result.cell->get_active()) {
        touched_->push_back(result.cell);
        result.cell->set_active(true);
        result.newly_touched = true;
    }
    return result;
}

void Board::clear_gesture() {
    // In place: whoever holds the lists (a command being run) sees the reset too.
    touched_->clear();
    trail_->clear();
    trail_index_.clear();
    for (const auto& cell : *cells_)
        if (cell) cell->set_active(false);
}

void Board::dots_near(const BoardRect& area, int reach,
                      std::vector<std::pair<uint32_t, GesturePoint>>& out) const {
    trail_index_.sync(trail_.get());
    trail_index_.near(area, reach, out);
}

// ---- the trail's index by position -----------------------------------------------------------

namespace {

uint64_t key_of(GesturePoint p) {
    // Casting y through uint32_t stops a negative y from sign-extending over x's half: (1, -1)
    // gives 0x00000001FFFFFFFF.
    return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32 | static_cast<uint32_t>(p.y);
}

GesturePoint point_of(uint64_t key) {
    return GesturePoint{static_cast<int32_t>(static_cast<uint32_t>(key >> 32)),
                        static_cast<int32_t>(static_cast<uint32_t>(key))};
}

// Dots off the board go to the nearest edge bucket: every disc that can reach a part of the
// board is then found among the buckets over that part.
int clamp_bucket(int coordinate, int size, int count) {
    int b = coordinate >= 0 ? coordinate / size : -1;
    return std::clamp(b, 0, count - 1);
}

}  // namespace

Board::TrailIndex::TrailIndex(int board_size)
    : columns(std::max(1, (board_size + kBucket - 1) / kBucket)),
      rows(columns),
      buckets(static_cast<size_t>(columns) * rows) {}

void Board::TrailIndex::clear() {
    for (auto& bucket : buckets) bucket.clear();
    last.clear();
    indexed = 0;
}

void Board::TrailIndex::sync(const GesturePointList* points) {
    if (points != list || !points || points->size() < indexed) {
        clear();
        list = points;
    }
    if (!points) return;
    for (; indexed < points->size(); ++indexed) {
        GesturePoint p = (*points)[indexed];
        auto [at, added] = last.try_emplace(key_of(p), static_cast<uint32_t>(indexed));
        if (!added) {
            at->second = static_cast<uint32_t>(indexed);
            continue;
        }
        buckets[static_cast<size_t>(clamp_bucket(p.y, kBucket, rows)) * columns +
                clamp_bucket(p.x, kBucket, columns)]
            .push_back(key_of(p));
    }
}

void Board::TrailIndex::near(const BoardRect& area, int reach,
                             std::vector<std::pair<uint32_t, GesturePoint>>& out) const {
    const int left = clamp_bucket(area.x - reach, kBucket, columns);
    const int right = clamp_bucket(area.x + area.width + reach, kBucket, columns);
    const int top = clamp_bucket(area.y - reach, kBucket, rows);
    const int bottom = clamp_bucket(area.y + area.height + reach, kBucket, rows);
    out.clear();
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            for (uint64_t k : buckets[static_cast<size_t>(row) * columns + column]) {
                GesturePoint p = point_of(k);
                // Tests the dot's bounding square, and mere edge contact does not count: with
                // area.x 100 and reach 5, a dot at x 95 is skipped.
                if (p.x + reach <= area.x || p.x - reach >= area.x + area.width ||
                    p.y + reach <= area.y || p.y - reach >= area.y + area.height)
                    continue;
                out.emplace_back(last.at(k), p);
            }
    // Buckets yield dots by position; sorting restores trail order by each dot's latest index.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace quorvel::src
