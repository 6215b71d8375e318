// The stroke on the board: the board's state, the gesture timer, the guard while a matched
// command runs and the trail's printed lines, driven by press, move, release and time-out. It
// tells its canvas what changed on the board and the processor what was drawn; it calls
// neither the window nor the toolkit's drawing, so its transitions can be followed without a
// display.
#pragma once

#include <memory>

#include "Board.hpp"
#include "Config.hpp"
#include "GestureProcessor.hpp"
#include "TimeoutTimer.hpp"

namespace quorvel::src {

// Where the stroke's changes show. The board's painter is one; a test's fake can record them.
class StrokeCanvas {
public:
    // The cell's look (its active flag) is to be shown.
    virtual void show_cell(GestureImage& cell) = 0;
    // Everything drawn over the board's picture goes: the whole area is shown anew.
    virtual void clear() = 0;
    // The trail's newest dot (its discs of TrailDot), drawn at once over what the board shows.
    virtual void draw_dot(GesturePoint point) = 0;
    // One disc in any colour, drawn at once.
    virtual void draw_disc(GesturePoint point, const char* color, int radius) = 0;
    // What changed is put on the screen now, unless more motion is already waiting.
    virtual void paint_now_unless_motion_waits() = 0;

protected:
    ~StrokeCanvas() = default;
};

class Stroke {
public:
    // A stroke over an empty board of config's cells (unset until the window builds them), with
    // the touch radius, time-out and trail of config. The canvas and the screen are lent.
    Stroke(const Config& config, StrokeCanvas& canvas, CommandScreen& screen);
    Stroke(const Stroke&) = delete;
    Stroke& operator=(const Stroke&) = delete;

    Board& board() { return board_; }
    const Board& board() const { return board_; }
    // The matcher a finished stroke goes to (lent; none matches nothing).
    void set_processor(GestureProcessor* processor) { processor_ = processor; }
    // The screen's prompt label shows text (true) or nothing: a touch clears a shown prompt.
    void set_prompt_shown(bool shown) { prompt_shown_ = shown; }
    // True while a matched command runs.
    bool running_command() const { return running_command_; }

    // The four inputs. Button 1 alone starts and ends a stroke; a press within the time-out of
    // an unmatched attempt continues it. Motion counts while the stroke is on, at the pointer's
    // position truncated toward zero. A release hands the touched cells to the processor.
    void press(unsigned button);
    void move(GesturePoint point);
    void release(unsigned button);
    // The gesture timer's handler: an attempt left alone for the time-out is reset.
    bool time_out();

    // The steps of a move. The touch test: true when (x, y) is on a cell; a cell touched for the
    // first time shows its active look and the trail's lines are printed again.
    bool check_point(int x, int y);
    void refresh_trail();
    // One dot, and one disc, with their lines.
    void draw_dot(GesturePoint point);
    void draw_disc(GesturePoint point, const char* color, int radius);

    // No touched cell, no trail, every cell inactive, the whole board shown anew.
    void reset();
    // Every cell inactive and shown so.
    void refresh_cells();

    // The gesture timer: made at the first press, started unless it runs, postponed at each
    // touch, stopped by a match.
    void setup_timer();
    void start_timer();
    void postpone_timer();
    void stop_timer();
    TimeoutTimer* timer() const { return timer_.get(); }

private:
    const int radius_;
    const int timeout_ms_;
    const TrailDot dot_;
    StrokeCanvas& canvas_;
    CommandScreen& screen_;
    GestureProcessor* processor_ = nullptr;
    Board board_;
    std::shared_ptr<TimeoutTimer> timer_;
    bool prompt_shown_ = false;
    // True while a matched command runs; board input is dropped meanwhile.
    bool running_command_ = false;
};

}  // namespace quorvel::src
