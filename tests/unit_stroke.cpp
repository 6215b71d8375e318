// The stroke's transitions without a display: a canvas and a screen that record what they are
// told, a real processor with one command, the board built as the window builds it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ConfigLoader.hpp"
#include "Stroke.hpp"
#include "unit_capture.hpp"

using namespace quorvel::src;

namespace {

using Cells = std::vector<std::pair<int, int>>;

// What the stroke told the board's painter, one word per call: "cell X,Y #" (active look) or
// "cell X,Y ." (inactive), "clear", "dot X,Y", "disc X,Y R", "paint".
struct RecordingCanvas final : StrokeCanvas {
    void show_cell(GestureImage& cell) override {
        GesturePoint at = cell.get_gesture_point();
        calls.push_back("cell " + std::to_string(at.x) + "," + std::to_string(at.y) +
                        (cell.get_active() ? " #" : " ."));
    }
    void clear() override { calls.emplace_back("clear"); }
    void draw_dot(GesturePoint p) override {
        calls.push_back("dot " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void draw_disc(GesturePoint p, const char*, int radius) override {
        calls.push_back("disc " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                        std::to_string(radius));
    }
    void paint_now_unless_motion_waits() override { calls.emplace_back("paint"); }
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

// The screen a matched command runs on; while a prompt goes up, `during` runs, as the events
// the prompt's pumping handles would. Written without override, so that it also fits a screen
// interface with fewer operations (a method that overrides nothing is harmless here).
struct RecordingScreen final : CommandScreen {
    void display_prompt(const char* prompt) {
        calls.push_back(std::string("prompt '") + prompt + "'");
        if (*prompt && during) during();
    }
    void thread_sleep(int ms) { calls.push_back("hold " + std::to_string(ms)); }
    void stop_dark_timeout() { calls.emplace_back("stop dark"); }
    void hide() { calls.emplace_back("hide"); }
    std::vector<std::string> calls;
    std::function<void()> during;
};

const Cells kSquare{{1, 1}, {2, 1}, {2, 2}, {1, 2}};

class StrokeTest : public ::testing::Test {
protected:
    StrokeTest()
        : config(ConfigLoader::load_from_file("quorvel.config")),
          stroke(*config, canvas, screen),
          commands(std::make_shared<CommandList>()) {
        for (int x = 0; x < config->get_matrix(); ++x)
            for (int y = 0; y < config->get_matrix(); ++y) {
                auto cell = std::make_shared<GestureImage>();
                cell->set_gesture_point(GesturePoint::new_gesturepoint(x, y));
                cell->set_location(cell_location(*config, x, y));
                cell->set_conter_point(cell_centre(*config, x, y));
                stroke.board().set_cell(x, y, std::move(cell));
            }
        auto points = std::make_shared<GesturePointList>();
        for (auto [x, y] : kSquare) points->push_back(GesturePoint::new_gesturepoint(x, y));
        auto gesture = std::make_shared<Gesture>();
        gesture->set_points(points);
        auto command = std::make_shared<Command>();
        command->set_gesture(gesture);
        command->set_exec("true");
        command->set_prompt("prompt");
        command->set_quit(false);
        command->set_hide(false);
        commands->push_back(command);
        processor.set_commands(commands);
        processor.set_mainwindow(&screen);
        stroke.set_processor(&processor);
    }

    // The centre of cell (column, row), in board pixels.
    GesturePoint centre(int column, int row) const { return cell_centre(*config, column, row); }
    // A stroke over the centres of cells, pressed and moved; released when asked.
    void draw(const Cells& cells, bool release) {
        stroke.press(1);
        for (auto [x, y] : cells) stroke.move(centre(x, y));
        if (release) stroke.release(1);
    }
    Cells touched() const {
        Cells out;
        for (const auto& cell : *stroke.board().touched())
            out.emplace_back(cell->get_gesture_point().x, cell->get_gesture_point().y);
        return out;
    }
    bool timer_running() const { return stroke.timer() && stroke.timer()->is_running(); }

    std::shared_ptr<Config> config;
    RecordingCanvas canvas;
    RecordingScreen screen;
    Stroke stroke;
    std::shared_ptr<CommandList> commands;
    GestureProcessor processor;
};

}  // namespace

TEST_F(StrokeTest, PressStartsAStrokeAndTheTimerOnButtonOneOnly) {
    stroke.move({100, 100});
    stroke.press(3);
    stroke.move({100, 100});
    EXPECT_EQ(stroke.board().state(), Board::State::Idle);
    EXPECT_EQ(stroke.timer(), nullptr);
    EXPECT_TRUE(stroke.board().trail()->empty());
    EXPECT_TRUE(canvas.take().empty());

    stroke.press(1);
    EXPECT_EQ(stroke.board().state(), Board::State::Stroking);
    EXPECT_TRUE(timer_running());
    EXPECT_TRUE(canvas.take().empty()) << "a press draws nothing";
}

// Each move of a stroke is a trail point and its dot; a cell reached for the first time shows
// its active look and the whole trail's lines are printed again before the new dot's.
TEST_F(StrokeTest, MovesLeaveDotsAndTouchEachCellOnce) {
    const std::string outer = config->get_line_outer_color();
    const std::string inner = config->get_line_inner_color();
    const std::string dot = "point color: " + outer + "\npoint color: " + inner + "\n";
    stroke.press(1);
    unit::StderrCapture err;
    stroke.move({10, 20});                  // on no cell
    stroke.move(centre(1, 0));              // cell (1,0), first time
    stroke.move({centre(1, 0).x + 5, 78});  // the same cell again
    stroke.move({240, 240});                // between cells
    EXPECT_EQ(err.text(), dot + dot + dot + dot + dot + dot);
    EXPECT_EQ(canvas.take(),
              (std::vector<std::string>{"dot 10,20", "paint", "cell 1,0 #", "dot 186,78", "paint",
                                        "dot 191,78", "paint", "dot 240,240", "paint"}));
    EXPECT_EQ(touched(), (Cells{{1, 0}}));
    EXPECT_EQ(stroke.board().trail()->size(), 4u);
    EXPECT_TRUE(screen.calls.empty()) << "no prompt shows, so none is cleared";

    // A shown prompt is cleared by any touch of a cell, not by a move between cells.
    stroke.set_prompt_shown(true);
    stroke.move({240, 240});
    EXPECT_TRUE(screen.calls.empty());
    stroke.move(centre(1, 0));
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"prompt ''"}));
}

TEST_F(StrokeTest, ReleaseWithAMatchRunsTheCommandThenResetsTheBoard) {
    draw(kSquare, false);
    canvas.take();
    unit::StderrCapture err;
    stroke.release(1);
    EXPECT_EQ(err.text(), "execute: true\n");
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"prompt 'prompt'", "prompt ''"}));
    EXPECT_EQ(stroke.board().state(), Board::State::Idle);
    EXPECT_FALSE(timer_running());
    EXPECT_TRUE(touched().empty());
    EXPECT_TRUE(stroke.board().trail()->empty());
    auto calls = canvas.take();
    ASSERT_EQ(calls.size(), 17u);
    EXPECT_EQ(calls[0], "clear");
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].back(), '.') << calls[i];
}

// An attempt that matches nothing stays on the board until the time-out; a stroke begun
// before it continues the same attempt, one begun after it starts a new one.
TEST_F(StrokeTest, AnUnmatchedAttemptLingersUntilTheTimeOutAndANewStrokeContinuesIt) {
    draw({{1, 1}, {2, 1}}, true);
    EXPECT_EQ(stroke.board().state(), Board::State::Lingering);
    EXPECT_TRUE(timer_running());
    EXPECT_EQ(touched(), (Cells{{1, 1}, {2, 1}}));
    EXPECT_TRUE(screen.calls.empty());
    for (const auto& call : canvas.take()) EXPECT_NE(call, "clear");

    TimeoutTimer* timer = stroke.timer();
    stroke.press(1);
    EXPECT_EQ(stroke.board().state(), Board::State::Stroking);
    EXPECT_EQ(stroke.timer(), timer) << "the running countdown goes on";
    EXPECT_EQ(touched(), (Cells{{1, 1}, {2, 1}})) << "a press clears nothing";
    for (auto [x, y] : Cells{{2, 2}, {1, 2}}) stroke.move(centre(x, y));
    stroke.release(1);
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"prompt 'prompt'", "prompt ''"}))
        << "the two strokes together are the command's gesture";
    EXPECT_EQ(stroke.board().state(), Board::State::Idle);

    screen.calls.clear();
    draw({{1, 1}, {2, 1}}, true);
    canvas.take();
    EXPECT_FALSE(stroke.time_out());
    EXPECT_EQ(stroke.board().state(), Board::State::Idle);
    EXPECT_TRUE(touched().empty());
    EXPECT_TRUE(stroke.board().trail()->empty());
    EXPECT_EQ(canvas.take().front(), "clear");
    draw({{2, 2}, {1, 2}}, true);
    EXPECT_TRUE(screen.calls.empty()) << "after the time-out the second half alone matches nothing";
    EXPECT_EQ(touched(), (Cells{{2, 2}, {1, 2}}));
}

// Held still (or away from every cell) for the time-out, a stroke ends: the rest of it draws
// nothing and its release finds an empty gesture.
TEST_F(StrokeTest, TheTimeOutEndsAStrokeStillHeld) {
    draw({{0, 0}}, false);
    EXPECT_FALSE(stroke.time_out());
    EXPECT_EQ(stroke.board().state(), Board::State::Idle);
    canvas.take();
    stroke.move(centre(1, 1));
    EXPECT_TRUE(canvas.take().empty());
    EXPECT_TRUE(touched().empty());
    stroke.release(1);
    EXPECT_TRUE(screen.calls.empty());
    // A time-out with no attempt pending changes nothing.
    EXPECT_FALSE(stroke.time_out());
    EXPECT_TRUE(canvas.take().empty());
}

// While a matched command runs (its prompt pumping events), board input is dropped: no
// stroke starts, no point is recorded, no second command starts from inside the first.
TEST_F(StrokeTest, InputWhileACommandRunsIsDropped) {
    int nested = 0;
    screen.during = [&] {
        ++nested;
        EXPECT_TRUE(stroke.running_command());
        stroke.press(1);
        EXPECT_NE(stroke.board().state(), Board::State::Stroking);
        for (auto [x, y] : kSquare) stroke.move(centre(x, y));
        stroke.release(1);
    };
    draw(kSquare, false);
    canvas.take();
    stroke.release(1);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"prompt 'prompt'", "prompt ''"}));
    EXPECT_FALSE(stroke.running_command());
    for (const auto& call : canvas.take()) EXPECT_EQ(call.rfind("dot", 0), std::string::npos);
    EXPECT_EQ(stroke.board().state(), Board::State::Idle);
    EXPECT_TRUE(stroke.board().trail()->empty());
}
