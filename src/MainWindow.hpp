// The lock screen: one undecorated, keep-above window the size of the screen with the clock,
// the prompt and the board of points on which gestures are drawn. It captures gestures, hands
// them to its GestureProcessor, dims the backlight after idle time and refreshes the clock.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "Board.hpp"
#include "BoardPainter.hpp"
#include "Clock.hpp"
#include "Command.hpp"
#include "Config.hpp"
#include "Dimming.hpp"
#include "EventBoxAppearance.hpp"
#include "EventBoxDecorator.hpp"
#include "GObjectRef.hpp"
#include "GestureImage.hpp"
#include "GestureProcessor.hpp"
#include "LabelAppearance.hpp"
#include "LabelDecorator.hpp"
#include "MapState.hpp"
#include "ScreenSize.hpp"
#include "ServiceScreen.hpp"
#include "Stacking.hpp"
#include "Stroke.hpp"
#include "WindowAppearance.hpp"
#include "WindowDecorator.hpp"

namespace quorvel::src {

// The window keeps its operations; each concern is a unit of its own that it forwards to: the
// stroke with the board's state (Stroke, Board), the board's painting and cell pictures
// (BoardPainter), dimming (Dimming), the clock (Clock), the map state the X server reports
// (MapState), keeping it on top (Stacking), the screen's size (ScreenSize) and the built-in
// commands (BuiltinCommands).
class MainWindow final : public CommandScreen, public ServiceScreen {
public:
    // Builds, realizes and hides the window.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void initialize();
    // Shows everything, starts the clock and dark timers, resets the board, pumps events.
    void show_all();
    // A request to show it, which counts as input (the light on, the dark countdown restarted):
    // shows everything on top with the focus, resets the board and pumps events.
    void show() override;
    // Takes the window off the screen, with the light on and the dark countdown stopped: a
    // hidden lock screen sees no touch. Leaving the screen by another client's hand (unmapped,
    // iconified, the desktop shown) counts the same.
    void hide() override;
    // Whether the X server has the window mapped: another client can unmap it behind the
    // toolkit's back. wait_on_screen gives a window manager up to timeout_ms to map it.
    bool is_on_screen() const override;
    bool wait_on_screen(int timeout_ms) const override;
    // The screen changed its size: the window takes the new size and lays itself out as a
    // start at that size does.
    void follow_screen();
    // Runs main-loop iterations while anything is pending.
    void update_window();

    // Board: its state is the stroke's, its look the painter's.
    std::shared_ptr<GestureImage> get_gesture_image(int x, int y) const;
    void set_gesture_image(int x, int y, std::shared_ptr<GestureImage> value);
    void init_gesture_images() { stroke_->board().clear_cells(); }
    void init_active_images() { stroke_->board().new_gesture_lists(); }
    void draw_board();
    void reset_board() { stroke_->reset(); }
    void refresh_board_images() { stroke_->refresh_cells(); }
    // Everything drawn over the background goes: the whole board area is painted anew.
    void draw_backgroud() { painter_->invalidate_all(); }
    // The painter's picture for the cell's look, with a reference of the caller's own.
    GObjectRef<GdkPixbuf> get_image_pixbuf(const GestureImage* image);
    void draw_image(GestureImage* image);
    void add_image(GestureImage* image);
    void refresh_image(GestureImage* image);
    static std::string get_image_file_name(bool active) {
        return BoardPainter::picture_file(active);
    }

    // Gesture capture: the stroke's.
    bool check_point(int x, int y) { return stroke_->check_point(x, y); }
    void refresh_active_points() { stroke_->refresh_trail(); }
    void draw_point(GesturePoint point) { stroke_->draw_dot(point); }
    void draw_circle_point(GesturePoint point, const char* color_desc, int radius) {
        stroke_->draw_disc(point, color_desc, radius);
    }
    void setup_gesture_timeout() { stroke_->setup_timer(); }
    void start_gesture_timeout() { stroke_->start_timer(); }
    void reset_gesture_timeout() { stroke_->postpone_timer(); }
    void stop_gesture_timeout() { stroke_->stop_timer(); }
    bool gesture_timeout_handler() { return stroke_->time_out(); }

    // Dimming.
    void setup_dark_timeout() { dimming_->setup(); }
    void start_dark_timeout() { dimming_->start(); }
    void reset_dark_timeout() { dimming_->reset(); }
    void stop_dark_timeout() { dimming_->stop(); }
    bool dark_timeout_handler() { return dimming_->timeout_handler(); }
    void turn_dark() { dimming_->turn_dark(); }
    void turn_light() { dimming_->turn_light(); }
    bool set_screen_light_power(bool light_power) {
        return Dimming::set_screen_light_power(light_power);
    }

    // Clock and prompt.
    std::string get_current_time() { return clock_.current_time(); }
    void setup_timing_timeout_timer() { clock_.setup(); }
    void start_timing_timeout_timer() { clock_.start(); }
    bool timing_timeout_handler() { return clock_.timeout_handler(); }
    void display_prompt(const char* prompt) override;
    void thread_sleep(int ms) override;

    // Commands.
    void load_commands();
    void init_sample_commands();

private:
    // In-process tests reach the widgets, lists and handlers through it (tests/window_access.hpp);
    // the program keeps to the operations above.
    friend struct MainWindowAccess;

    void process_screen_setting();
    // Off the screen, by hide() or by another hand (the server unmapped the window while it
    // was to be shown): no raise, no dark countdown, the light on.
    void left_screen();
    void load_config();
    void initialize_component();
    // Shown, raised, keep-above and with its own geometry, whatever another client did to it.
    void present();
    // The input and expose handlers, each connection kept for the destructor to undo.
    void connect_handlers();
    void connect(GtkWidget* widget, const char* signal, GCallback handler, void* data);
    void connect(GtkWidget* widget, const char* signal, GCallback handler) {
        connect(widget, signal, handler, this);
    }

    // Input handlers.
    bool on_key_pressed(GtkWidget* window, GdkEventKey* event);
    bool on_button_pressed(GtkWidget* window, GdkEventButton* event);
    bool on_eventbox_button_pressed(GtkWidget* eventbox, GdkEventButton* event);
    bool on_eventbox_motion_notified(GtkWidget* eventbox, GdkEventMotion* event);
    bool on_eventbox_button_released(GtkWidget* eventbox, GdkEventButton* event);
    // Paints the exposed part of the board area from the board's state.
    bool on_eventbox_exposed(GtkWidget* eventbox, GdkEventExpose* event);

    std::shared_ptr<Config> config;
    GObjectRef<GtkWidget> window_;
    GObjectRef<GtkWidget> fixed_;
    GObjectRef<GtkWidget> time_label_;
    GObjectRef<GtkWidget> prompt_label_;
    GObjectRef<GtkWidget> eventbox_;
    GObjectRef<GtkWidget> board_fixed_;
    std::shared_ptr<CommandList> commands_;
    ScreenSize screen_;
    std::shared_ptr<Decorators::LabelDecorator> time_label_decorator_;
    std::shared_ptr<Decorators::WindowDecorator> window_decorator_;
    std::shared_ptr<Decorators::EventBoxDecorator> eventbox_decorator_;
    std::shared_ptr<Decorators::LabelDecorator> prompt_label_decorator_;
    std::shared_ptr<Appearances::WindowAppearance> window_appearance_;
    std::shared_ptr<Appearances::LabelAppearance> label_appearance_;
    std::shared_ptr<Appearances::EventBoxAppearance> eventbox_appearance_;
    std::shared_ptr<GestureProcessor> processor_;
    std::unique_ptr<BoardPainter> painter_;
    // The cells, the touched cells, the trail, the board's state and the gesture timer.
    std::unique_ptr<Stroke> stroke_;
    std::unique_ptr<Dimming> dimming_;
    Clock clock_;
    MapState map_state_;
    std::unique_ptr<Stacking> stacking_;
    // Shown by a start or a show request, and neither hidden since nor taken off the screen.
    bool shown_ = false;
    std::vector<gulong> handler_ids_;
    unsigned ending_handler_ = 0;
};

}  // namespace quorvel::src
