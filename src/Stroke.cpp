#include "Stroke.hpp"

#include "Log.hpp"

namespace quorvel::src {

Stroke::Stroke(const Config& config, StrokeCanvas& canvas, CommandScreen& screen)
    : radius_(config.get_sensitive_radius()),
      timeout_ms_(config.get_gesture_timeout()),
      dot_(config),
      canvas_(canvas),
      screen_(screen),
      board_(config.get_matrix(), config.get_board_size()) {}

void Stroke::press(unsigned button) {
    // No stroke starts while a command runs (see release).
    if (button != 1 || running_command_) return;
    board_.set_stroking(true);
    if (!timer_) setup_timer();
    start_timer();
}

void Stroke::move(GesturePoint point) {
    if (board_.state() != Board::State::Stroking) return;
    board_.add_trail_point(point);
    if (check_point(point.x, point.y)) {
        // Only the screen's prompt clearing writes to the label, and an empty one is left be.
        if (prompt_shown_) screen_.display_prompt("");
        postpone_timer();
    }
    draw_dot(point);
    // The finger's dot and a touched cell show within the handler, as the finger moves.
    canvas_.paint_now_unless_motion_waits();
}

void Stroke::release(unsigned button) {
    if (button != 1 || running_command_) return;
    board_.set_stroking(false);
    // While the command runs, its prompt pumps events, and board input that arrives then is
    // dropped: the user drew it blind, with the prompt up and the board not answering, and a
    // chattering panel would otherwise queue a command per stroke (thousands of starts and
    // hours of holds) or, handled inside the running one, nest until the stack overflows.
    // Keys, timers and bus requests are still handled; none of them can start a command.
    running_command_ = true;
    // Hold our own reference: a nested handler may replace the list while the command runs.
    auto touched = board_.touched();
    const bool matched = processor_ && processor_->check_gesture(touched.get());
    running_command_ = false;
    if (matched) {
        stop_timer();
        reset();
    }
}

bool Stroke::time_out() {
    if (board_.pending()) {
        board_.set_stroking(false);
        reset();
        board_.set_pending(false);
    }
    return false;
}

bool Stroke::check_point(int x, int y) {
    const Board::Touch touch = board_.touch(x, y, radius_);
    if (touch.newly_touched) {
        canvas_.show_cell(*touch.cell);
        refresh_trail();
    }
    return touch.cell != nullptr;
}

void Stroke::refresh_trail() {
    const GesturePointList& trail = *board_.trail();
    if (!dot_.colors[0] || !dot_.colors[1]) {
        for (GesturePoint p : trail) draw_dot(p);
        return;
    }
    // The trail itself has not changed: the repaint of the cell just activated puts back the
    // discs over it. What is left of drawing every dot again is its two lines.
    log::point_colors(dot_.colors[0], dot_.colors[1], trail.size());
}

namespace {

// A disc's line; a disc without a colour has none, and is not drawn.
bool print_disc(const char* color) {
    QV_RETURN_VAL_IF_FAIL("draw_circle_point", color != NULL, false);
    log::point_color(color);
    return true;
}

}  // namespace

void Stroke::draw_dot(GesturePoint point) {
    // The lines as each disc would print them, outer first; the discs go out together.
    for (const char* color : dot_.colors) print_disc(color);
    canvas_.draw_dot(point);
}

void Stroke::draw_disc(GesturePoint point, const char* color, int radius) {
    if (!print_disc(color)) return;
    // The disc is the trail's (the caller appended its point): it goes over what the board
    // shows, as a repaint would put it over everything older there.
    canvas_.draw_disc(point, color, radius);
}

void Stroke::reset() {
    board_.clear_gesture();
    canvas_.clear();
    refresh_cells();
}

void Stroke::refresh_cells() {
    for (const auto& cell : *board_.cells()) {
        if (!cell) continue;
        cell->set_active(false);
        canvas_.show_cell(*cell);
    }
}

void Stroke::setup_timer() {
    timer_ = std::make_shared<TimeoutTimer>();
    timer_->set_interval(timeout_ms_);
    timer_->connect_elapsed([this](TimeoutTimer&) { return time_out(); });
}

void Stroke::start_timer() {
    if (board_.pending() || !timer_) return;
    timer_->start();
    board_.set_pending(true);
}

void Stroke::postpone_timer() {
    if (timer_) timer_->postpone();
}

void Stroke::stop_timer() {
    if (!timer_) return;
    timer_->stop();
    board_.set_pending(false);
}

}  // namespace quorvel::src
