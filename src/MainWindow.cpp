#include "MainWindow.hpp"

#include <cstdlib>

#include "AppearanceBuilder.hpp"
#include "BuiltinCommands.hpp"
#include "ConfigLoader.hpp"
#include "Log.hpp"
#include "MainLoop.hpp"
#include "Paths.hpp"
#include "Pictures.hpp"
#include "Support.hpp"

namespace quorvel::src {

// ---- construction and lifecycle --------------------------------------------------------------

namespace {

template <typename Event, bool (MainWindow::*Handler)(GtkWidget*, Event*)>
gboolean trampoline(GtkWidget* widget, Event* event, gpointer self) {
    return (static_cast<MainWindow*>(self)->*Handler)(widget, event) ? TRUE : FALSE;
}

void quit_on_destroy(GtkWidget*, gpointer) { MainLoop::quit(); }

// A decorator of kind D holding appearance, applied to widget.
template <typename D>
std::shared_ptr<D> decorated(GtkWidget* widget, std::shared_ptr<Appearances::Appearance> appearance,
                             PictureCache* pictures) {
    auto decorator = std::make_shared<D>();
    decorator->set_appearance(std::move(appearance));
    decorator->decorate_widget(widget, pictures);
    return decorator;
}

// The one line every button handler prints, the board's release included.
void print_button_line(const GdkEventButton* event) {
    log::button(event->button, event->x, event->y, event->state);
}

}  // namespace

MainWindow::MainWindow() {
    initialize();
    // However the lock screen ends, it must not leave the device with its screen dark.
    ending_handler_ = MainLoop::add_ending_handler([this] { dimming_->restore_light(); });
}

MainWindow::~MainWindow() {
    MainLoop::remove_ending_handler(ending_handler_);
    map_state_.on_unmapped(nullptr);
    // The toolkit keeps the toplevel window after we let go of it: make sure none of its
    // signals can reach this object afterwards.
    for (gulong id : handler_ids_) {
        if (window_ && g_signal_handler_is_connected(window_.get(), id))
            g_signal_handler_disconnect(window_.get(), id);
        else if (eventbox_ && g_signal_handler_is_connected(eventbox_.get(), id))
            g_signal_handler_disconnect(eventbox_.get(), id);
    }
    if (painter_) painter_->release();
}

void MainWindow::process_screen_setting() { screen_.read(); }

void MainWindow::initialize() {
    process_screen_setting();

    window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* window = window_.get();
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_widget_set_size_request(window, screen_.width(), screen_.height());
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // The place given as the user's: a window manager may leave a place the program asks for
    // to the user (twm does, grabbing the server until someone clicks). It is the place of the
    // window itself, not of a frame a window manager may put around it (twm's title bar).
    gtk_window_parse_geometry(GTK_WINDOW(window), "+0+0");
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_STATIC);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_widget_realize(window);
    map_state_.track(window->window);
    map_state_.on_unmapped([this] {
        if (shown_) left_screen();
    });
    stacking_ = std::make_unique<Stacking>(
        window, [this] { return shown_; }, [this] { return is_on_screen(); });

    log::building("load_config");
    load_config();
    log::building("initialize_component");
    initialize_component();
    log::building("draw_board");
    draw_board();
    log::building("load_commands");
    load_commands();
    connect_handlers();

    log::building("setup_dark_timeout");
    setup_dark_timeout();
    setup_timing_timeout_timer();
    reset_board();
}

void MainWindow::connect(GtkWidget* widget, const char* signal, GCallback handler, void* data) {
    handler_ids_.push_back(g_signal_connect(widget, signal, handler, data));
}

void MainWindow::connect_handlers() {
    GtkWidget* box = eventbox_.get();
    using Self = MainWindow;
    connect(box, "button-press-event",
            G_CALLBACK((trampoline<GdkEventButton, &Self::on_eventbox_button_pressed>)));
    connect(box, "button-release-event",
            G_CALLBACK((trampoline<GdkEventButton, &Self::on_eventbox_button_released>)));
    connect(box, "motion-notify-event",
            G_CALLBACK((trampoline<GdkEventMotion, &Self::on_eventbox_motion_notified>)));
    connect(box, "expose-event",
            G_CALLBACK((trampoline<GdkEventExpose, &Self::on_eventbox_exposed>)));

    GtkWidget* window = window_.get();
    connect(window, "key-press-event",
            G_CALLBACK((trampoline<GdkEventKey, &Self::on_key_pressed>)));
    gtk_widget_add_events(
        window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    connect(window, "button-press-event",
            G_CALLBACK((trampoline<GdkEventButton, &Self::on_button_pressed>)));
    connect(window, "destroy", G_CALLBACK(quit_on_destroy), nullptr);
    screen_.follow([this] { follow_screen(); });
}

void MainWindow::load_config() {
    config = ConfigLoader::load_from_file("quorvel.config");
    AppearanceBuilder builder;
    builder.load_from_config(config.get());
    const auto& list = *builder.get_appearances();
    auto item = [&](size_t i) { return i < list.size() ? list[i] : nullptr; };
    window_appearance_ = std::dynamic_pointer_cast<Appearances::WindowAppearance>(item(0));
    label_appearance_ = std::dynamic_pointer_cast<Appearances::LabelAppearance>(item(1));
    eventbox_appearance_ = std::dynamic_pointer_cast<Appearances::EventBoxAppearance>(item(2));
    dimming_ = std::make_unique<Dimming>(*config);
}

void MainWindow::initialize_component() {
    const Config& c = *config;
    // Each background picture is applied twice below; it is decoded and sent to the server once.
    PictureCache pictures;

    window_decorator_ =
        decorated<Decorators::WindowDecorator>(window_.get(), window_appearance_, &pictures);

    fixed_.reset(gtk_fixed_new());
    gtk_widget_set_size_request(fixed_.get(), screen_.width(), screen_.height());
    gtk_container_add(GTK_CONTAINER(window_.get()), fixed_.get());
    gtk_widget_show(fixed_.get());
    // Colour overrides above replace the window's background picture; this puts it back.
    if (window_appearance_ && window_appearance_->get_image())
        Decorators::Decorator::set_window_backgroud_image(
            fixed_.get(), window_appearance_->get_image(), &pictures);

    time_label_.reset(gtk_label_new(get_current_time().c_str()));
    clock_.set_label(time_label_.get());
    gtk_fixed_put(GTK_FIXED(fixed_.get()), time_label_.get(),
                  label_appearance_ ? label_appearance_->get_left() : 0,
                  label_appearance_ ? label_appearance_->get_top() : 0);
    gtk_widget_show(time_label_.get());
    time_label_decorator_ =
        decorated<Decorators::LabelDecorator>(time_label_.get(), label_appearance_, &pictures);

    prompt_label_.reset(gtk_label_new(""));
    gtk_fixed_put(GTK_FIXED(fixed_.get()), prompt_label_.get(), c.get_prompt_label_left(),
                  c.get_prompt_label_top());
    // Shown with its first prompt: an empty label draws nothing, but measuring it opens its
    // font, the CJK one by default (about 1 MB resident, over a millisecond at every start).
    gtk_widget_set_no_show_all(prompt_label_.get(), TRUE);
    prompt_label_decorator_ = decorated<Decorators::LabelDecorator>(
        prompt_label_.get(), prompt_label_appearance(c), &pictures);

    eventbox_.reset(gtk_event_box_new());
    gtk_widget_set_size_request(eventbox_.get(), c.get_board_size(), c.get_board_size());
    const GesturePoint board_at = board_place(*config, screen_.width(), screen_.height());
    gtk_fixed_put(GTK_FIXED(fixed_.get()), eventbox_.get(), board_at.x, board_at.y);
    gtk_widget_show(eventbox_.get());
    eventbox_decorator_ =
        decorated<Decorators::EventBoxDecorator>(eventbox_.get(), eventbox_appearance_, &pictures);

    board_fixed_.reset(gtk_fixed_new());
    gtk_widget_set_size_request(board_fixed_.get(), c.get_board_size(), c.get_board_size());
    gtk_container_add(GTK_CONTAINER(eventbox_.get()), board_fixed_.get());
    gtk_widget_show(board_fixed_.get());
    if (eventbox_appearance_ && eventbox_appearance_->get_image())
        Decorators::Decorator::set_window_backgroud_image(
            board_fixed_.get(), eventbox_appearance_->get_image(), &pictures);
}

void MainWindow::show_all() {
    present();
    clock_.start_and_show();
    start_dark_timeout();
    reset_board();
    update_window();
}

void MainWindow::show() {
    // Asked for by a user or a script: input, as a touch is.
    Dimming::Input input(*dimming_);
    present();
    clock_.start_and_show();
    reset_board();
    update_window();
}

void MainWindow::hide() {
    left_screen();
    gtk_widget_hide_all(window_.get());
    // Another client may have mapped the window behind the toolkit's back, which then takes it
    // for hidden already and does nothing.
    if (is_on_screen()) gdk_window_hide(window_->window);
    // The answer to a hide request is what the server then reports.
    map_state_.wait(false, 1000);
}

void MainWindow::left_screen() {
    // Hidden, the lock screen never sees the touch that would light the screen again, and
    // must not darken it.
    shown_ = false;
    stacking_->cancel();
    stop_dark_timeout();
    dimming_->restore_light();
}

void MainWindow::follow_screen() {
    process_screen_setting();
    gtk_widget_set_size_request(window_.get(), screen_.width(), screen_.height());
    gtk_widget_set_size_request(fixed_.get(), screen_.width(), screen_.height());
    const GesturePoint board_at = board_place(*config, screen_.width(), screen_.height());
    gtk_fixed_move(GTK_FIXED(fixed_.get()), eventbox_.get(), board_at.x, board_at.y);
    if (is_on_screen())
        gdk_window_move_resize(window_->window, 0, 0, screen_.width(), screen_.height());
}

void MainWindow::present() {
    shown_ = true;
    GtkWidget* window = window_.get();
    gtk_widget_show_all(window);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    // With no window manager any client can move, resize or unmap the lock screen, and the
    // toolkit, which thinks the window is where it asked and still shown, would not put it
    // back: ask the X server directly. The window is centred on a screen of its own size.
    gdk_window_move_resize(window->window, 0, 0, screen_.width(), screen_.height());
    gdk_window_show(window->window);  // maps it again and raises it
    // On top and with the keys, also under a window manager that knows no keep-above.
    stacking_->activate();
}

bool MainWindow::is_on_screen() const {
    GtkWidget* window = window_.get();
    return window && window->window && map_state_.mapped();
}

bool MainWindow::wait_on_screen(int timeout_ms) const {
    // A window manager maps a window when it gets round to it; without one the map is done by
    // the time the server has read the request, and its event follows at once.
    GtkWidget* window = window_.get();
    return window && window->window && map_state_.wait(true, timeout_ms);
}

void MainWindow::update_window() {
    while (gtk_events_pending()) gtk_main_iteration();
    // Paint what is still invalid and hand it to the X server now: a blocking hold may follow.
    gdk_window_process_all_updates();
    gdk_display_flush(gdk_display_get_default());
    g_usleep(1);
}

bool MainWindow::on_key_pressed(GtkWidget* window, GdkEventKey* event) {
    QV_RETURN_VAL_IF_FAIL("on_key_pressed", window != NULL, false);
    Dimming::Input input(*dimming_);
    log::key_pressed(event->string, event->keyval, event->hardware_keycode, event->is_modifier,
                     event->state);
    if (g_strcmp0(event->string, "q") == 0) MainLoop::quit();
    return false;
}

bool MainWindow::on_button_pressed(GtkWidget* window, GdkEventButton* event) {
    QV_RETURN_VAL_IF_FAIL("on_button_pressed", window != NULL, false);
    Dimming::Input input(*dimming_);
    print_button_line(event);
    return false;
}

// ---- board ---------------------------------------------------------------------------------

std::shared_ptr<GestureImage> MainWindow::get_gesture_image(int x, int y) const {
    return stroke_ ? stroke_->board().cell(x, y) : nullptr;
}

void MainWindow::set_gesture_image(int x, int y, std::shared_ptr<GestureImage> value) {
    QV_RETURN_IF_FAIL("set_gesture_image", value != NULL);
    if (stroke_) stroke_->board().set_cell(x, y, std::move(value));
}

void MainWindow::draw_board() {
    painter_ = std::make_unique<BoardPainter>(eventbox_.get(), *config);
    stroke_ = std::make_unique<Stroke>(*config, *painter_, *this);
    for (int x = 0; x < config->get_matrix(); ++x) {
        for (int y = 0; y < config->get_matrix(); ++y) {
            auto cell = std::make_shared<GestureImage>();
            cell->set_gesture_point(GesturePoint::new_gesturepoint(x, y));
            cell->set_location(cell_location(*config, x, y));
            cell->set_conter_point(cell_centre(*config, x, y));
            cell->set_active(false);
            draw_image(cell.get());
            set_gesture_image(x, y, std::move(cell));
        }
    }
    init_active_images();
    // The board area is realized and both pictures are loaded: what painting needs on the X
    // server can be made now, once.
    painter_->prepare();
}

GObjectRef<GdkPixbuf> MainWindow::get_image_pixbuf(const GestureImage* image) {
    QV_RETURN_VAL_IF_FAIL("get_image_pixbuf", image != NULL, GObjectRef<GdkPixbuf>());
    return painter_->picture(image->get_active());
}

void MainWindow::draw_image(GestureImage* image) {
    QV_RETURN_IF_FAIL("draw_image", image != NULL);
    auto pixbuf = get_image_pixbuf(image);
    image->set_image(gtk_image_new_from_pixbuf(pixbuf.get()));
    add_image(image);
    painter_->invalidate_cell(*image);
}

void MainWindow::add_image(GestureImage* image) {
    QV_RETURN_IF_FAIL("add_image", image != NULL);
    GesturePoint at = image->get_location();
    gtk_fixed_put(GTK_FIXED(board_fixed_.get()), image->get_image(), at.x, at.y);
}

void MainWindow::refresh_image(GestureImage* image) {
    QV_RETURN_IF_FAIL("refresh_image", image != NULL);
    if (painter_) painter_->show_cell(*image);
}

bool MainWindow::on_eventbox_exposed(GtkWidget* eventbox, GdkEventExpose* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_exposed", eventbox != NULL, false);
    if (eventbox_ && eventbox->window == eventbox_->window && painter_ && stroke_)
        painter_->paint(event->region, stroke_->board());
    // The board is painted whole here: the cell widgets must not composite their pictures
    // again over the trail.
    return true;
}

// ---- gesture capture: the stroke's ---------------------------------------------------------

bool MainWindow::on_eventbox_button_pressed(GtkWidget* eventbox, GdkEventButton* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_button_pressed", eventbox != NULL, false);
    Dimming::Input input(*dimming_);
    print_button_line(event);
    stroke_->press(event->button);
    return false;
}

bool MainWindow::on_eventbox_motion_notified(GtkWidget* eventbox, GdkEventMotion* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_motion_notified", eventbox != NULL, false);
    Dimming::Input input(*dimming_);
    stroke_->move(GesturePoint{static_cast<int32_t>(event->x), static_cast<int32_t>(event->y)});
    return false;
}

bool MainWindow::on_eventbox_button_released(GtkWidget* eventbox, GdkEventButton* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_button_released", eventbox != NULL, false);
    // A release restarts no countdown of its own: the light alone, if it was off.
    dimming_->turn_light();
    print_button_line(event);
    stroke_->release(event->button);
    return false;
}

// ---- prompt and commands -------------------------------------------------------------------

void MainWindow::display_prompt(const char* prompt) {
    QV_RETURN_IF_FAIL("display_prompt", prompt != NULL);
    const char* shown = gtk_label_get_text(GTK_LABEL(prompt_label_.get()));
    if (g_strcmp0(shown, prompt) == 0) return;
    log::prompt(prompt);
    gtk_label_set_text(GTK_LABEL(prompt_label_.get()), prompt);
    if (stroke_) stroke_->set_prompt_shown(*prompt != '\0');
    if (*prompt) gtk_widget_show(prompt_label_.get());
    update_window();
}

void MainWindow::thread_sleep(int ms) {
    log::hold(ms);
    if (ms > 0) g_usleep(static_cast<gulong>(ms) * 1000);
}

void MainWindow::load_commands() {
    commands_ = std::make_shared<CommandList>();
    init_sample_commands();
    processor_ = std::make_shared<GestureProcessor>();
    processor_->set_commands(commands_);
    processor_->set_mainwindow(this);
    if (stroke_) stroke_->set_processor(processor_.get());
}

void MainWindow::init_sample_commands() { add_builtin_commands(*commands_, ludrin_program()); }

}  // namespace quorvel::src
