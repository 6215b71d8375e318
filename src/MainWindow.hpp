// The lock screen: one undecorated, keep-above window the size of the screen with the clock,
// the prompt and the board of points on which gestures are drawn. It captures gestures, hands
// them to its GestureProcessor, dims the backlight after idle time and refreshes the clock.
#pragma once

#include <gtk/gtk.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Config.hpp"
#include "EventBoxAppearance.hpp"
#include "EventBoxDecorator.hpp"
#include "GObjectRef.hpp"
#include "GestureImage.hpp"
#include "GestureProcessor.hpp"
#include "LabelAppearance.hpp"
#include "LabelDecorator.hpp"
#include "Support.hpp"
#include "TimeoutTimer.hpp"
#include "WindowAppearance.hpp"
#include "WindowDecorator.hpp"

namespace quorvel::src {

// Cell geometry of the board, in board-area pixels.
GesturePoint cell_location(const Config& config, int column, int row);
GesturePoint cell_centre(const Config& config, int column, int row);
// The touch test: is (x, y) strictly closer than radius to centre?
bool within_radius(int x, int y, GesturePoint centre, int radius);
// "%02d:%02d" of the hour and minute of a broken-down time.
std::string format_clock(const std::tm& time);

class MainWindow {
public:
    // Builds, realizes and hides the window.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void initialize();
    // Shows everything, starts the clock and dark timers, resets the board, pumps events.
    void show_all();
    // Shows everything, resets the board and pumps events; starts no timer.
    void show();
    void hide();
    // Whether the X server has the window mapped: another client can unmap it behind the
    // toolkit's back. wait_on_screen gives a window manager up to timeout_ms to map it.
    bool is_on_screen() const;
    bool wait_on_screen(int timeout_ms) const;
    // Runs main-loop iterations while anything is pending.
    void update_window();

    // Board.
    std::shared_ptr<GestureImage> get_gesture_image(int x, int y) const;
    void set_gesture_image(int x, int y, std::shared_ptr<GestureImage> value);
    void init_gesture_images();
    void init_active_images();
    void draw_board();
    void reset_board();
    void refresh_board_images();
    void draw_backgroud();
    // The cached picture for the cell's look, with a reference of the caller's own.
    GObjectRef<GdkPixbuf> get_image_pixbuf(const GestureImage* image);
    void draw_image(GestureImage* image);
    void add_image(GestureImage* image);
    void refresh_image(GestureImage* image);
    static std::string get_image_file_name(bool active);

    // Gesture capture.
    bool check_point(int x, int y);
    void refresh_active_points();
    void draw_point(GesturePoint point);
    void draw_circle_point(GesturePoint point, const char* color_desc, int radius);
    void setup_gesture_timeout();
    void start_gesture_timeout();
    void reset_gesture_timeout();
    void stop_gesture_timeout();
    bool gesture_timeout_handler();

    // Dimming.
    void setup_dark_timeout();
    void start_dark_timeout();
    void reset_dark_timeout();
    void stop_dark_timeout();
    bool dark_timeout_handler();
    void turn_dark();
    void turn_light();
    bool set_screen_light_power(bool light_power);

    // Clock and prompt.
    std::string get_current_time();
    void setup_timing_timeout_timer();
    void start_timing_timeout_timer();
    bool timing_timeout_handler();
    void display_prompt(const char* prompt);
    void thread_sleep(int ms);

    // Commands.
    void load_commands();
    void init_sample_commands();

private:
    // In-process tests reach the widgets, lists and handlers through it (tests/window_access.hpp);
    // the program keeps to the operations above.
    friend struct MainWindowAccess;

    // The board's gesture states, derived from the capture fields in one place.
    enum class BoardState {
        Idle,       // untouched cells, no trail
        Stroking,   // button 1 held: motion extends the gesture
        Lingering,  // released without a match: the gesture shows until its time-out
    };
    BoardState get_board_state() const {
        if (drawing_) return BoardState::Stroking;
        return gesture_timer_running_ ? BoardState::Lingering : BoardState::Idle;
    }

    void process_screen_setting();
    void load_config();
    void initialize_component();
    // The light back on if dimming switched it off, with no new countdown: the lock screen is
    // ending.
    void restore_light();
    // Shown, raised, keep-above and with its own geometry, whatever another client did to it.
    void present();
    // Starts the clock if it does not run yet and shows the current time at once.
    void start_clock();
    // Where cell (x, y) is in the column-major cell list; nothing off the board.
    std::optional<size_t> cell_index(int x, int y) const;

    // Input handlers.
    bool on_key_pressed(GtkWidget* window, GdkEventKey* event);
    bool on_button_pressed(GtkWidget* window, GdkEventButton* event);
    bool on_eventbox_button_pressed(GtkWidget* eventbox, GdkEventButton* event);
    bool on_eventbox_motion_notified(GtkWidget* eventbox, GdkEventMotion* event);
    bool on_eventbox_button_released(GtkWidget* eventbox, GdkEventButton* event);
    // Paints the exposed part of the board area from the board's state.
    bool on_eventbox_exposed(GtkWidget* eventbox, GdkEventExpose* event);

    // Board painting. Nothing draws into the board area but the expose handler; a change of
    // the board's state invalidates the rectangle it changed.
    struct TrailIndex;
    void invalidate_board(int x, int y, int width, int height);
    // Puts what was invalidated on the screen now, within the handler that changed it.
    void paint_board_now();
    // The trail's drawing contexts and the cell pictures on the X server, made once the board
    // area is realized and its pictures are loaded.
    void prepare_board_paint();
    void paint_board(const GdkRegion* region);

    std::shared_ptr<Config> config;
    GObjectRef<GtkWidget> window_;
    GObjectRef<GtkWidget> fixed_;
    GObjectRef<GtkWidget> time_label_;
    GObjectRef<GtkWidget> prompt_label_;
    GObjectRef<GtkWidget> eventbox_;
    GObjectRef<GtkWidget> board_fixed_;
    std::shared_ptr<CommandList> commands_;
    int screen_width_ = 800;
    int screen_height_ = 480;
    std::shared_ptr<Decorators::LabelDecorator> time_label_decorator_;
    std::shared_ptr<Decorators::WindowDecorator> window_decorator_;
    std::shared_ptr<Decorators::EventBoxDecorator> eventbox_decorator_;
    std::shared_ptr<Decorators::LabelDecorator> prompt_label_decorator_;
    std::shared_ptr<Appearances::WindowAppearance> window_appearance_;
    std::shared_ptr<Appearances::LabelAppearance> label_appearance_;
    std::shared_ptr<Appearances::EventBoxAppearance> eventbox_appearance_;
    std::shared_ptr<GestureProcessor> processor_;
    std::shared_ptr<GestureImageList> gesture_images_;
    std::shared_ptr<GestureImageList> active_images_;
    std::shared_ptr<GesturePointList> active_points_;
    std::vector<GObjectRef<GdkPixbuf>> image_pixbufs_;
    bool drawing_ = false;
    bool is_dark_ = false;
    std::shared_ptr<TimeoutTimer> dark_timer_;
    std::shared_ptr<TimeoutTimer> gesture_timer_;
    bool gesture_timer_running_ = false;
    std::shared_ptr<TimeoutTimer> timing_timer_;
    std::tm now_{};
    // Outer and inner disc colour of the trail.
    GObjectRef<GdkGC> trail_gcs_[2];
    // The inactive and active cell picture as server-side ARGB pixmaps.
    Owned<cairo_surface_t, cairo_surface_destroy> cell_surfaces_[2];
    std::unique_ptr<TrailIndex> trail_index_;
    std::vector<gulong> handler_ids_;
    unsigned ending_handler_ = 0;
    // True while a matched command runs; board input is dropped meanwhile.
    bool running_command_ = false;
};

}  // namespace quorvel::src
