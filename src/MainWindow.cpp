#include "MainWindow.hpp"

#include <gdk/gdkx.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "AppearanceBuilder.hpp"
#include "Backlight.hpp"
#include "ConfigLoader.hpp"
#include "MainLoop.hpp"
#include "Paths.hpp"
#include "Pictures.hpp"
#include "Support.hpp"

namespace quorvel::src {

// ---- pure pieces ---------------------------------------------------------------------------

GesturePoint cell_location(const Config& config, int column, int row) {
    int step = config.get_image_size() + config.get_spacing();
    return GesturePoint{config.get_margin() + step * column, config.get_margin() + step * row};
}

GesturePoint cell_centre(const Config& config, int column, int row) {
    GesturePoint location = cell_location(config, column, row);
    auto half = static_cast<int32_t>(config.get_image_size() / 2.0);
    return GesturePoint{location.x + half, location.y + half};
}

bool within_radius(int x, int y, GesturePoint centre, int radius) {
    double dx = static_cast<double>(x) - centre.x;
    double dy = static_cast<double>(y) - centre.y;
    return radius > std::sqrt(dx * dx + dy * dy);
}

std::string format_clock(const std::tm& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", time.tm_hour, time.tm_min);
    return text;
}

// ---- construction and lifecycle --------------------------------------------------------------

namespace {

template <typename Event, bool (MainWindow::*Handler)(GtkWidget*, Event*)>
gboolean trampoline(GtkWidget* widget, Event* event, gpointer self) {
    return (static_cast<MainWindow*>(self)->*Handler)(widget, event) ? TRUE : FALSE;
}

void quit_on_destroy(GtkWidget*, gpointer) { MainLoop::quit(); }

// The one line every button handler prints, the board's release included.
void print_button_line(const GdkEventButton* event) {
    std::fprintf(stderr, "on_button_pressed: %u, %f, %f, %u\n", event->button, event->x, event->y,
                 event->state);
}

}  // namespace

namespace {

// The window's map state as the X server reports it, from the map and unmap events the toolkit
// selects on every top-level window, so no request has to ask the server for it. The toolkit
// keeps the window after this object lets go of it, hence the state lives on the window.
constexpr char kMappedKey[] = "quorvel-mapped";

bool is_map_event_of(const XEvent* event, Window window) {
    if (event->xany.send_event) return false;
    return (event->type == MapNotify && event->xmap.window == window) ||
           (event->type == UnmapNotify && event->xunmap.window == window);
}

GdkFilterReturn note_map_state(GdkXEvent* xevent, GdkEvent*, gpointer window) {
    const auto* event = static_cast<const XEvent*>(xevent);
    if (is_map_event_of(event, GDK_WINDOW_XID(static_cast<GdkWindow*>(window))))
        g_object_set_data(G_OBJECT(window), kMappedKey, GINT_TO_POINTER(event->type == MapNotify));
    return GDK_FILTER_CONTINUE;
}

void track_map_state(GdkWindow* window) { gdk_window_add_filter(window, note_map_state, window); }

struct QueuedMapState {
    Window window;
    int mapped;  // -1: no map event queued
};

Bool note_queued_map_event(Display*, XEvent* event, XPointer arg) {
    auto* state = reinterpret_cast<QueuedMapState*>(arg);
    if (is_map_event_of(event, state->window)) state->mapped = event->type == MapNotify;
    return False;  // looks at every event and takes none
}

// The last state the server has sent, also when the toolkit has not handled the event yet: the
// request that asks comes through the bus, which can be read before the X connection.
bool reported_mapped(GdkWindow* window) {
    QueuedMapState queued{GDK_WINDOW_XID(window), -1};
    XEvent none;
    // Reads what has arrived on the connection, without waiting.
    XCheckIfEvent(GDK_WINDOW_XDISPLAY(window), &none, note_queued_map_event,
                  reinterpret_cast<XPointer>(&queued));
    if (queued.mapped >= 0) return queued.mapped;
    return g_object_get_data(G_OBJECT(window), kMappedKey) != nullptr;
}

bool wait_reported_mapped(GdkWindow* window, bool mapped, int timeout_ms) {
    const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    pollfd connection{ConnectionNumber(GDK_WINDOW_XDISPLAY(window)), POLLIN, 0};
    while (reported_mapped(window) != mapped) {
        const gint64 left_us = deadline - g_get_monotonic_time();
        if (left_us <= 0) return false;
        poll(&connection, 1, static_cast<int>(left_us / 1000) + 1);
    }
    return true;
}

}  // namespace

MainWindow::MainWindow() {
    initialize();
    // However the lock screen ends, it must not leave the device with its screen dark.
    ending_handler_ = MainLoop::add_ending_handler([this] { restore_light(); });
}

MainWindow::~MainWindow() {
    MainLoop::remove_ending_handler(ending_handler_);
    // The toolkit keeps the toplevel window after we let go of it: make sure none of its
    // signals can reach this object afterwards.
    for (gulong id : handler_ids_) {
        if (window_ && g_signal_handler_is_connected(window_.get(), id))
            g_signal_handler_disconnect(window_.get(), id);
        else if (eventbox_ && g_signal_handler_is_connected(eventbox_.get(), id))
            g_signal_handler_disconnect(eventbox_.get(), id);
    }
    for (auto& gc : trail_gcs_) gc.release();
    for (auto& surface : cell_surfaces_) surface.reset();
    window_.release();
    fixed_.release();
    time_label_.release();
    prompt_label_.release();
    eventbox_.release();
    board_fixed_.release();
    config.reset();
    commands_.reset();
    time_label_decorator_.reset();
    window_decorator_.reset();
    eventbox_decorator_.reset();
    prompt_label_decorator_.reset();
    window_appearance_.reset();
    label_appearance_.reset();
    eventbox_appearance_.reset();
    processor_.reset();
    gesture_images_.reset();
    active_images_.reset();
    active_points_.reset();
    image_pixbufs_.clear();
    dark_timer_.reset();
    gesture_timer_.reset();
    timing_timer_.reset();
}

void MainWindow::process_screen_setting() {
    GdkScreen* screen = gdk_screen_get_default();
    screen_width_ = gdk_screen_get_width(screen);
    screen_height_ = gdk_screen_get_height(screen);
}

void MainWindow::initialize() {
    process_screen_setting();

    window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* window = window_.get();
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_widget_set_size_request(window, screen_width_, screen_height_);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_widget_realize(window);
    track_map_state(window->window);

    std::fputs("load_config() ...\n", stderr);
    load_config();
    std::fputs("initialize_component() ...\n", stderr);
    initialize_component();
    std::fputs("draw_board() ...\n", stderr);
    draw_board();
    std::fputs("load_commands() ...\n", stderr);
    load_commands();

    handler_ids_.push_back(
        g_signal_connect(window, "key-press-event",
                         G_CALLBACK((trampoline<GdkEventKey, &MainWindow::on_key_pressed>)), this));
    gtk_widget_add_events(
        window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    handler_ids_.push_back(g_signal_connect(
        window, "button-press-event",
        G_CALLBACK((trampoline<GdkEventButton, &MainWindow::on_button_pressed>)), this));
    handler_ids_.push_back(
        g_signal_connect(window, "destroy", G_CALLBACK(quit_on_destroy), nullptr));

    std::fputs("setup_dark_timeout() ...\n", stderr);
    setup_dark_timeout();
    setup_timing_timeout_timer();
    reset_board();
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
}

void MainWindow::initialize_component() {
    const Config& c = *config;
    // Each background picture is applied twice below; it is decoded and sent to the server once.
    PictureCache pictures;

    window_decorator_ = std::make_shared<Decorators::WindowDecorator>();
    window_decorator_->set_appearance(window_appearance_);
    window_decorator_->decorate_widget(window_.get(), &pictures);

    fixed_.reset(gtk_fixed_new());
    gtk_widget_set_size_request(fixed_.get(), screen_width_, screen_height_);
    gtk_container_add(GTK_CONTAINER(window_.get()), fixed_.get());
    gtk_widget_show(fixed_.get());
    // Colour overrides above replace the window's background picture; this puts it back.
    if (window_appearance_ && window_appearance_->get_image())
        Decorators::Decorator::set_window_backgroud_image(
            fixed_.get(), window_appearance_->get_image(), &pictures);

    time_label_.reset(gtk_label_new(get_current_time().c_str()));
    gtk_fixed_put(GTK_FIXED(fixed_.get()), time_label_.get(),
                  label_appearance_ ? label_appearance_->get_left() : 0,
                  label_appearance_ ? label_appearance_->get_top() : 0);
    gtk_widget_show(time_label_.get());
    time_label_decorator_ = std::make_shared<Decorators::LabelDecorator>();
    time_label_decorator_->set_appearance(label_appearance_);
    time_label_decorator_->decorate_widget(time_label_.get(), &pictures);

    prompt_label_.reset(gtk_label_new(""));
    gtk_fixed_put(GTK_FIXED(fixed_.get()), prompt_label_.get(), c.get_prompt_label_left(),
                  c.get_prompt_label_top());
    // Shown with its first prompt: an empty label draws nothing, but measuring it opens its
    // font, the CJK one by default (about 1 MB resident, over a millisecond at every start).
    gtk_widget_set_no_show_all(prompt_label_.get(), TRUE);
    prompt_label_decorator_ = std::make_shared<Decorators::LabelDecorator>();
    auto prompt_appearance = std::make_shared<Appearances::LabelAppearance>();
    prompt_appearance->set_background(c.get_prompt_label_background());
    prompt_appearance->set_font(c.get_prompt_label_font());
    prompt_appearance->set_foreground(c.get_prompt_label_foreground());
    prompt_appearance->set_image(c.get_prompt_label_image());
    prompt_appearance->set_height(c.get_prompt_label_height());
    prompt_appearance->set_width(c.get_prompt_label_width());
    prompt_label_decorator_->set_appearance(prompt_appearance);
    prompt_label_decorator_->decorate_widget(prompt_label_.get(), &pictures);

    eventbox_.reset(gtk_event_box_new());
    gtk_widget_set_size_request(eventbox_.get(), c.get_board_size(), c.get_board_size());
    gtk_fixed_put(GTK_FIXED(fixed_.get()), eventbox_.get(), c.get_board_x(), c.get_board_y());
    gtk_widget_show(eventbox_.get());
    eventbox_decorator_ = std::make_shared<Decorators::EventBoxDecorator>();
    eventbox_decorator_->set_appearance(eventbox_appearance_);
    eventbox_decorator_->decorate_widget(eventbox_.get(), &pictures);

    board_fixed_.reset(gtk_fixed_new());
    gtk_widget_set_size_request(board_fixed_.get(), c.get_board_size(), c.get_board_size());
    gtk_container_add(GTK_CONTAINER(eventbox_.get()), board_fixed_.get());
    gtk_widget_show(board_fixed_.get());
    if (eventbox_appearance_ && eventbox_appearance_->get_image())
        Decorators::Decorator::set_window_backgroud_image(
            board_fixed_.get(), eventbox_appearance_->get_image(), &pictures);

    GtkWidget* box = eventbox_.get();
    handler_ids_.push_back(g_signal_connect(
        box, "button-press-event",
        G_CALLBACK((trampoline<GdkEventButton, &MainWindow::on_eventbox_button_pressed>)), this));
    handler_ids_.push_back(g_signal_connect(
        box, "button-release-event",
        G_CALLBACK((trampoline<GdkEventButton, &MainWindow::on_eventbox_button_released>)), this));
    handler_ids_.push_back(g_signal_connect(
        box, "motion-notify-event",
        G_CALLBACK((trampoline<GdkEventMotion, &MainWindow::on_eventbox_motion_notified>)), this));
    handler_ids_.push_back(g_signal_connect(
        box, "expose-event",
        G_CALLBACK((trampoline<GdkEventExpose, &MainWindow::on_eventbox_exposed>)), this));
}

void MainWindow::show_all() {
    present();
    start_clock();
    start_dark_timeout();
    reset_board();
    update_window();
}

void MainWindow::show() {
    present();
    start_clock();
    reset_board();
    update_window();
}

void MainWindow::hide() {
    gtk_widget_hide_all(window_.get());
    // Another client may have mapped the window behind the toolkit's back, which then takes it
    // for hidden already and does nothing.
    if (is_on_screen()) gdk_window_hide(window_->window);
    // The answer to a hide request is what the server then reports.
    wait_reported_mapped(window_->window, false, 1000);
}

void MainWindow::present() {
    GtkWidget* window = window_.get();
    gtk_widget_show_all(window);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    // With no window manager any client can move, resize or unmap the lock screen, and the
    // toolkit, which thinks the window is where it asked and still shown, would not put it
    // back: ask the X server directly. The window is centred on a screen of its own size.
    gdk_window_move_resize(window->window, 0, 0, screen_width_, screen_height_);
    gdk_window_show(window->window);  // maps it again and raises it
}

void MainWindow::start_clock() {
    // Whichever way the window is first shown, the clock must run from then on, and a clock
    // text made while the window was hidden is stale.
    if (timing_timer_ && !timing_timer_->is_running()) start_timing_timeout_timer();
    // Setting a label's text lays it out and repaints it even when the text is the same.
    const std::string now = get_current_time();
    GtkLabel* label = GTK_LABEL(time_label_.get());
    if (now != gtk_label_get_text(label)) gtk_label_set_text(label, now.c_str());
}

bool MainWindow::is_on_screen() const {
    GtkWidget* window = window_.get();
    return window && window->window && reported_mapped(window->window);
}

bool MainWindow::wait_on_screen(int timeout_ms) const {
    // A window manager maps a window when it gets round to it; without one the map is done by
    // the time the server has read the request, and its event follows at once.
    GtkWidget* window = window_.get();
    return window && window->window && wait_reported_mapped(window->window, true, timeout_ms);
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
    turn_light();
    std::fprintf(stderr, "on_key_pressed: %s, %u, %u, %u, %u\n",
                 event->string ? event->string : "(null)", event->keyval,
                 static_cast<unsigned>(event->hardware_keycode),
                 static_cast<unsigned>(event->is_modifier), event->state);
    if (g_strcmp0(event->string, "q") == 0) MainLoop::quit();
    reset_dark_timeout();
    return false;
}

bool MainWindow::on_button_pressed(GtkWidget* window, GdkEventButton* event) {
    QV_RETURN_VAL_IF_FAIL("on_button_pressed", window != NULL, false);
    turn_light();
    print_button_line(event);
    reset_dark_timeout();
    return false;
}

// ---- board ---------------------------------------------------------------------------------

std::optional<size_t> MainWindow::cell_index(int x, int y) const {
    const int matrix = config->get_matrix();
    if (x < 0 || y < 0 || x >= matrix || y >= matrix) return std::nullopt;
    return static_cast<size_t>(x) * static_cast<size_t>(matrix) + static_cast<size_t>(y);
}

std::shared_ptr<GestureImage> MainWindow::get_gesture_image(int x, int y) const {
    if (!gesture_images_) return nullptr;
    auto index = cell_index(x, y);
    return index ? (*gesture_images_)[*index] : nullptr;
}

void MainWindow::set_gesture_image(int x, int y, std::shared_ptr<GestureImage> value) {
    QV_RETURN_IF_FAIL("set_gesture_image", value != NULL);
    if (!gesture_images_) init_gesture_images();
    if (auto index = cell_index(x, y)) (*gesture_images_)[*index] = std::move(value);
}

void MainWindow::init_gesture_images() {
    const auto matrix = static_cast<size_t>(std::max(config->get_matrix(), 0));
    gesture_images_ = std::make_shared<GestureImageList>(matrix * matrix);
}

void MainWindow::init_active_images() {
    active_images_ = std::make_shared<GestureImageList>();
    active_points_ = std::make_shared<GesturePointList>();
}

void MainWindow::draw_board() {
    init_gesture_images();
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
    prepare_board_paint();
}

void MainWindow::reset_board() {
    if (active_images_) active_images_->clear();
    if (active_points_) active_points_->clear();
    draw_backgroud();
    refresh_board_images();
}

void MainWindow::refresh_board_images() {
    if (!gesture_images_) return;
    for (const auto& cell : *gesture_images_) {
        if (!cell) continue;
        cell->set_active(false);
        refresh_image(cell.get());
    }
}

void MainWindow::draw_backgroud() {
    // Everything drawn over the background goes: repaint the whole board area from its state.
    if (eventbox_ && eventbox_->window)
        gdk_window_invalidate_rect(eventbox_->window, nullptr, FALSE);
}

std::string MainWindow::get_image_file_name(bool active) {
    return data_file(active ? "active.png" : "inactive.png");
}

GObjectRef<GdkPixbuf> MainWindow::get_image_pixbuf(const GestureImage* image) {
    QV_RETURN_VAL_IF_FAIL("get_image_pixbuf", image != NULL, GObjectRef<GdkPixbuf>());
    if (image_pixbufs_.empty()) {
        image_pixbufs_.resize(2);
        for (bool active : {false, true}) {
            std::string file = get_image_file_name(active);
            g_autoptr(GError) error = nullptr;
            GdkPixbuf* pixbuf = load_picture(file.c_str(), &error);
            if (!pixbuf) {
                // The board cannot be shown without its pictures: stop before the window is.
                std::fprintf(stderr, "quorvel: cannot load %s: %s\n", file.c_str(),
                             error ? error->message : "unknown error");
                std::exit(EXIT_FAILURE);
            }
            image_pixbufs_[active ? 1 : 0].adopt(pixbuf);
        }
    }
    return image_pixbufs_[image->get_active() ? 1 : 0];
}

void MainWindow::draw_image(GestureImage* image) {
    QV_RETURN_IF_FAIL("draw_image", image != NULL);
    auto pixbuf = get_image_pixbuf(image);
    image->set_image(gtk_image_new_from_pixbuf(pixbuf.get()));
    add_image(image);
    GesturePoint at = image->get_location();
    invalidate_board(at.x, at.y, gdk_pixbuf_get_width(pixbuf.get()),
                     gdk_pixbuf_get_height(pixbuf.get()));
}

void MainWindow::add_image(GestureImage* image) {
    QV_RETURN_IF_FAIL("add_image", image != NULL);
    GesturePoint at = image->get_location();
    gtk_fixed_put(GTK_FIXED(board_fixed_.get()), image->get_image(), at.x, at.y);
}

void MainWindow::refresh_image(GestureImage* image) {
    QV_RETURN_IF_FAIL("refresh_image", image != NULL);
    auto pixbuf = get_image_pixbuf(image);
    // The widget keeps showing the cell's look for whoever asks it; it never paints (the
    // board's expose handler paints every cell), so an unchanged picture is not handed to it
    // again, which would only have the toolkit lay out and invalidate the cell once more.
    GtkImage* widget = image->get_image() ? GTK_IMAGE(image->get_image()) : nullptr;
    if (widget && !(gtk_image_get_storage_type(widget) == GTK_IMAGE_PIXBUF &&
                    gtk_image_get_pixbuf(widget) == pixbuf.get()))
        gtk_image_set_from_pixbuf(widget, pixbuf.get());
    GesturePoint at = image->get_location();
    invalidate_board(at.x, at.y, gdk_pixbuf_get_width(pixbuf.get()),
                     gdk_pixbuf_get_height(pixbuf.get()));
}

// ---- board painting --------------------------------------------------------------------------

// The trail by where its dots lie, so that a repaint of a small rectangle looks only at the
// dots near it instead of the whole trail. A dot drawn where a later dot of the trail lands
// exactly is hidden by it completely (both discs are opaque and the same size), so only the
// last dot at each position is kept: a stroke that goes over the same pixels again and again
// (a finger held still, a scribble) does not make every repaint slower. Kept in step with the
// trail list lazily, at paint time: the list only grows between resets, and a reset empties
// or replaces it.
struct MainWindow::TrailIndex {
    static constexpr int kBucket = 32;  // pixels per side of a bucket
    int columns = 1, rows = 1;
    // Per bucket, the positions that lie in it; per position, its last dot in the trail.
    std::vector<std::vector<uint64_t>> buckets;
    std::unordered_map<uint64_t, uint32_t> last;
    const GesturePointList* list = nullptr;
    size_t indexed = 0;

    explicit TrailIndex(int board_size)
        : columns(std::max(1, (board_size + kBucket - 1) / kBucket)),
          rows(columns),
          buckets(static_cast<size_t>(columns) * rows) {}

    static uint64_t key(GesturePoint p) {
        return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32 | static_cast<uint32_t>(p.y);
    }
    static GesturePoint point(uint64_t key) {
        return GesturePoint{static_cast<int32_t>(static_cast<uint32_t>(key >> 32)),
                            static_cast<int32_t>(static_cast<uint32_t>(key))};
    }
    // Dots off the board go to the nearest edge bucket: every disc that can reach a part of
    // the board is then found among the buckets over that part.
    static int clamp_bucket(int coordinate, int count) {
        int b = coordinate >= 0 ? coordinate / kBucket : -1;
        return std::clamp(b, 0, count - 1);
    }

    void sync(const GesturePointList* points) {
        if (points != list || !points || points->size() < indexed) {
            for (auto& bucket : buckets) bucket.clear();
            last.clear();
            list = points;
            indexed = 0;
        }
        if (!points) return;
        for (; indexed < points->size(); ++indexed) {
            GesturePoint p = (*points)[indexed];
            auto [at, added] = last.try_emplace(key(p), static_cast<uint32_t>(indexed));
            if (!added) {
                at->second = static_cast<uint32_t>(indexed);
                continue;
            }
            buckets[static_cast<size_t>(clamp_bucket(p.y, rows)) * columns +
                    clamp_bucket(p.x, columns)]
                .push_back(key(p));
        }
    }

    // The dots, in trail order, whose discs of the given reach can overlap area.
    void near(const GdkRectangle& area, int reach,
              std::vector<std::pair<uint32_t, GesturePoint>>& out) const {
        const int left = clamp_bucket(area.x - reach, columns);
        const int right = clamp_bucket(area.x + area.width + reach, columns);
        const int top = clamp_bucket(area.y - reach, rows);
        const int bottom = clamp_bucket(area.y + area.height + reach, rows);
        out.clear();
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                for (uint64_t k : buckets[static_cast<size_t>(row) * columns + column]) {
                    GesturePoint p = point(k);
                    if (p.x + reach <= area.x || p.x - reach >= area.x + area.width ||
                        p.y + reach <= area.y || p.y - reach >= area.y + area.height)
                        continue;
                    out.emplace_back(last.at(k), p);
                }
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
};

void MainWindow::invalidate_board(int x, int y, int width, int height) {
    if (!eventbox_ || !eventbox_->window) return;
    GdkRectangle area{x, y, width, height};
    gdk_window_invalidate_rect(eventbox_->window, &area, FALSE);
}

namespace {

using CairoContext = Owned<cairo_t, cairo_destroy>;

// Is the next event waiting for the lock screen a pointer motion?
bool motion_waiting() {
    if (Owned<GdkEvent, gdk_event_free> next{gdk_event_peek()})
        return next->type == GDK_MOTION_NOTIFY;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == MotionNotify;
}

}  // namespace

void MainWindow::paint_board_now() {
    if (eventbox_ && eventbox_->window) gdk_window_process_updates(eventbox_->window, FALSE);
}

void MainWindow::prepare_board_paint() {
    GdkWindow* window = eventbox_ ? eventbox_->window : nullptr;
    if (!window) return;
    trail_index_ = std::make_unique<TrailIndex>(config->get_board_size());
    const char* colors[2] = {config->get_line_outer_color(), config->get_line_inner_color()};
    for (int i = 0; i < 2; ++i) {
        GdkColor color{};
        if (!colors[i] || !gdk_color_parse(colors[i], &color)) color = GdkColor{};
        trail_gcs_[i].adopt(gdk_gc_new(window));
        gdk_gc_set_rgb_fg_color(trail_gcs_[i].get(), &color);
    }
    if (image_pixbufs_.size() != 2) return;
    // Each picture goes to the server once, with its alpha, as a pixmap of the render format
    // the toolkit composites pixbufs with, so a cell paints with one server-side composite and
    // no image transfer or round trip. The board area need not be mapped for that.
    CairoContext board{gdk_cairo_create(window)};
    for (int look = 0; look < 2; ++look) {
        GdkPixbuf* pixbuf = image_pixbufs_[look].get();
        if (!pixbuf) continue;
        cell_surfaces_[look].reset(cairo_surface_create_similar(
            cairo_get_target(board.get()), CAIRO_CONTENT_COLOR_ALPHA, gdk_pixbuf_get_width(pixbuf),
            gdk_pixbuf_get_height(pixbuf)));
        CairoContext upload{cairo_create(cell_surfaces_[look].get())};
        cairo_set_operator(upload.get(), CAIRO_OPERATOR_SOURCE);
        gdk_cairo_set_source_pixbuf(upload.get(), pixbuf, 0, 0);
        cairo_paint(upload.get());
    }
}

void MainWindow::paint_board(const GdkRegion* region) {
    GdkWindow* window = eventbox_->window;
    // The board's own picture is the window's background, which the toolkit has already put
    // under the exposed area; the cells go over it, the trail over them.
    if (gesture_images_ && image_pixbufs_.size() == 2) {
        // A context only when a cell is in the way: most repaints are a trail dot's box.
        CairoContext cr;
        for (const auto& cell : *gesture_images_) {
            if (!cell) continue;
            const int look = cell->get_active() ? 1 : 0;
            GdkPixbuf* pixbuf = image_pixbufs_[look].get();
            if (!pixbuf || !cell_surfaces_[look]) continue;
            GesturePoint at = cell->get_location();
            GdkRectangle square{at.x, at.y, gdk_pixbuf_get_width(pixbuf),
                                gdk_pixbuf_get_height(pixbuf)};
            if (gdk_region_rect_in(const_cast<GdkRegion*>(region), &square) ==
                GDK_OVERLAP_RECTANGLE_OUT)
                continue;
            if (!cr) {
                cr.reset(gdk_cairo_create(window));
                gdk_cairo_region(cr.get(), region);
                cairo_clip(cr.get());
            }
            cairo_set_source_surface(cr.get(), cell_surfaces_[look].get(), at.x, at.y);
            cairo_rectangle(cr.get(), square.x, square.y, square.width, square.height);
            cairo_fill(cr.get());
        }
    }

    if (!active_points_ || active_points_->empty() || !trail_index_) return;
    trail_index_->sync(active_points_.get());
    const int inner = config->get_line_inner_width() / 2;
    const int radii[2] = {inner + config->get_line_outer_width(), inner};
    const int reach = std::max({radii[0], radii[1], 0}) + 1;
    GdkRectangle area;
    gdk_region_get_clipbox(region, &area);
    std::vector<std::pair<uint32_t, GesturePoint>> dots;
    trail_index_->near(area, reach, dots);
    if (dots.empty()) return;

    // The discs go to the X server directly, into what the toolkit paints this expose on, with
    // the exposed region as the clip set once: through the toolkit every disc would set up its
    // drawing context's clip anew, which made a trail dot's repaint cost twice as much. The
    // contexts are used this way only, so the toolkit's idea of their clip never matters.
    GdkDrawable* target = nullptr;
    int dx = 0, dy = 0;
    gdk_window_get_internal_paint_info(window, &target, &dx, &dy);
    Display* display = GDK_DRAWABLE_XDISPLAY(target);
    Drawable drawable = GDK_DRAWABLE_XID(target);
    g_autofree GdkRectangle* rectangles = nullptr;
    int count = 0;
    gdk_region_get_rectangles(const_cast<GdkRegion*>(region), &rectangles, &count);
    std::vector<XRectangle> clip(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        clip[i] = XRectangle{static_cast<short>(rectangles[i].x - dx),
                             static_cast<short>(rectangles[i].y - dy),
                             static_cast<unsigned short>(rectangles[i].width),
                             static_cast<unsigned short>(rectangles[i].height)};
    GC gcs[2];
    for (int i = 0; i < 2; ++i) {
        gcs[i] = gdk_x11_gc_get_xgc(trail_gcs_[i].get());
        XSetClipRectangles(display, gcs[i], 0, 0, clip.data(), count, Unsorted);
    }
    for (const auto& [index, p] : dots) {
        GdkRectangle box{p.x - reach, p.y - reach, 2 * reach, 2 * reach};
        if (gdk_region_rect_in(const_cast<GdkRegion*>(region), &box) == GDK_OVERLAP_RECTANGLE_OUT)
            continue;
        for (int i = 0; i < 2; ++i)
            XFillArc(display, drawable, gcs[i], p.x - radii[i] - dx, p.y - radii[i] - dy,
                     2 * radii[i], 2 * radii[i], 0, 360 * 64);
    }
}

bool MainWindow::on_eventbox_exposed(GtkWidget* eventbox, GdkEventExpose* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_exposed", eventbox != NULL, false);
    if (eventbox_ && eventbox->window == eventbox_->window) paint_board(event->region);
    // The board is painted whole here: the cell widgets must not composite their pictures
    // again over the trail.
    return true;
}

// ---- gesture capture -------------------------------------------------------------------------

bool MainWindow::on_eventbox_button_pressed(GtkWidget* eventbox, GdkEventButton* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_button_pressed", eventbox != NULL, false);
    turn_light();
    print_button_line(event);
    // No gesture starts while a command runs (see on_eventbox_button_released).
    if (event->button == 1 && !running_command_) {
        drawing_ = true;
        if (!gesture_timer_) setup_gesture_timeout();
        start_gesture_timeout();
    }
    reset_dark_timeout();
    return false;
}

bool MainWindow::on_eventbox_motion_notified(GtkWidget* eventbox, GdkEventMotion* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_motion_notified", eventbox != NULL, false);
    turn_light();
    if (get_board_state() == BoardState::Stroking) {
        GesturePoint p{static_cast<int32_t>(event->x), static_cast<int32_t>(event->y)};
        active_points_->push_back(p);
        if (check_point(p.x, p.y)) {
            display_prompt("");
            reset_gesture_timeout();
        }
        draw_point(p);
        // The finger's dot and a touched cell show within the handler, as the finger moves;
        // when more motion is already waiting (the lock screen fell behind), the repaint is
        // left to the last of it.
        if (!motion_waiting()) paint_board_now();
    }
    reset_dark_timeout();
    return false;
}

bool MainWindow::on_eventbox_button_released(GtkWidget* eventbox, GdkEventButton* event) {
    QV_RETURN_VAL_IF_FAIL("on_eventbox_button_released", eventbox != NULL, false);
    turn_light();
    print_button_line(event);
    if (event->button == 1 && !running_command_) {
        drawing_ = false;
        // While the command runs, its prompt pumps events, and board input that arrives then is
        // dropped: the user drew it blind, with the prompt up and the board not answering, and a
        // chattering panel would otherwise queue a command per stroke (thousands of starts and
        // hours of holds) or, handled inside the running one, nest until the stack overflows.
        // Keys, timers and bus requests are still handled; none of them can start a command.
        running_command_ = true;
        // Hold our own reference: a nested handler may replace the list while the command runs.
        auto touched = active_images_;
        const bool matched = processor_ && processor_->check_gesture(touched.get());
        running_command_ = false;
        if (matched) {
            stop_gesture_timeout();
            reset_board();
        }
    }
    return false;
}

bool MainWindow::check_point(int x, int y) {
    if (!gesture_images_) return false;
    const int radius = config->get_sensitive_radius();
    std::shared_ptr<GestureImage> hit;
    for (const auto& cell : *gesture_images_) {
        if (cell && within_radius(x, y, cell->get_conter_point(), radius)) {
            hit = cell;
            break;
        }
    }
    if (!hit) return false;
    if (!hit->get_active()) {
        active_images_->push_back(hit);
        hit->set_active(true);
        refresh_image(hit.get());
        refresh_active_points();
    }
    return true;
}

void MainWindow::refresh_active_points() {
    if (!active_points_) return;
    const char* outer = config->get_line_outer_color();
    const char* inner = config->get_line_inner_color();
    if (!outer || !inner) {
        for (GesturePoint p : *active_points_) draw_point(p);
        return;
    }
    // The trail itself has not changed: the repaint of the cell just activated puts back the
    // discs over it. What is left of drawing every dot again is its two lines, written in one
    // go (a write per line made this the slowest handler of a stroke).
    const std::string outer_line = std::string("point color: ") + outer + "\n";
    const std::string inner_line = std::string("point color: ") + inner + "\n";
    std::string text;
    text.reserve(active_points_->size() * (outer_line.size() + inner_line.size()));
    for (size_t i = 0; i < active_points_->size(); ++i) {
        text += outer_line;
        text += inner_line;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void MainWindow::draw_point(GesturePoint point) {
    const int inner = config->get_line_inner_width() / 2;
    draw_circle_point(point, config->get_line_outer_color(),
                      inner + config->get_line_outer_width());
    draw_circle_point(point, config->get_line_inner_color(), inner);
}

void MainWindow::draw_circle_point(GesturePoint point, const char* color_desc, int radius) {
    QV_RETURN_IF_FAIL("draw_circle_point", color_desc != NULL);
    std::fprintf(stderr, "point color: %s\n", color_desc);
    // The disc is the trail's (the caller appended its point): repaint where it lands, with a
    // pixel to spare around the arc's box.
    invalidate_board(point.x - radius - 1, point.y - radius - 1, 2 * radius + 2, 2 * radius + 2);
}

void MainWindow::setup_gesture_timeout() {
    gesture_timer_ = std::make_shared<TimeoutTimer>();
    gesture_timer_->set_interval(config->get_gesture_timeout());
    gesture_timer_->connect_elapsed([this](TimeoutTimer&) { return gesture_timeout_handler(); });
}

void MainWindow::start_gesture_timeout() {
    if (gesture_timer_running_ || !gesture_timer_) return;
    gesture_timer_->start();
    gesture_timer_running_ = true;
}

void MainWindow::reset_gesture_timeout() {
    if (gesture_timer_) gesture_timer_->reset();
}

void MainWindow::stop_gesture_timeout() {
    if (!gesture_timer_) return;
    gesture_timer_->stop();
    gesture_timer_running_ = false;
}

bool MainWindow::gesture_timeout_handler() {
    if (gesture_timer_running_) {
        drawing_ = false;
        reset_board();
        gesture_timer_running_ = false;
    }
    return false;
}

// ---- dimming -------------------------------------------------------------------------------

void MainWindow::setup_dark_timeout() {
    if (!config->get_dark()) return;
    dark_timer_ = std::make_shared<TimeoutTimer>();
    dark_timer_->set_interval(config->get_dark_timeout());
    dark_timer_->connect_elapsed([this](TimeoutTimer&) { return dark_timeout_handler(); });
}

void MainWindow::start_dark_timeout() {
    if (!dark_timer_) return;
    std::fputs("start dark timeout.\n", stderr);
    dark_timer_->start();
}

void MainWindow::reset_dark_timeout() {
    if (!dark_timer_) return;
    std::fputs("reset dark timeout.\n", stderr);
    dark_timer_->reset();
}

void MainWindow::stop_dark_timeout() {
    if (!dark_timer_) return;
    std::fputs("stop dark timeout.\n", stderr);
    dark_timer_->stop();
}

bool MainWindow::dark_timeout_handler() {
    turn_dark();
    return false;
}

void MainWindow::turn_dark() {
    if (is_dark_) return;
    set_screen_light_power(false);
    is_dark_ = true;
}

void MainWindow::turn_light() {
    if (!is_dark_) return;
    set_screen_light_power(true);
    is_dark_ = false;
    setup_dark_timeout();
    // The idle countdown runs from here, also on a path that does not restart it afterwards
    // (a button release that ends a dark period).
    if (dark_timer_) dark_timer_->reset();
}

bool MainWindow::set_screen_light_power(bool light_power) {
    return write_backlight(backlight_file(), light_power);
}

void MainWindow::restore_light() {
    if (!is_dark_) return;
    set_screen_light_power(true);
    is_dark_ = false;
}

// ---- clock and prompt ----------------------------------------------------------------------

std::string MainWindow::get_current_time() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    now_ = local;
    return format_clock(now_);
}

void MainWindow::setup_timing_timeout_timer() {
    timing_timer_ = std::make_shared<TimeoutTimer>();
    timing_timer_->set_interval(60000);
    timing_timer_->connect_elapsed([this](TimeoutTimer&) { return timing_timeout_handler(); });
}

void MainWindow::start_timing_timeout_timer() {
    if (timing_timer_) timing_timer_->start();
}

bool MainWindow::timing_timeout_handler() {
    gtk_label_set_text(GTK_LABEL(time_label_.get()), get_current_time().c_str());
    return true;
}

void MainWindow::display_prompt(const char* prompt) {
    QV_RETURN_IF_FAIL("display_prompt", prompt != NULL);
    const char* shown = gtk_label_get_text(GTK_LABEL(prompt_label_.get()));
    if (g_strcmp0(shown, prompt) == 0) return;
    std::fprintf(stderr, "prompt: %s\n", prompt);
    gtk_label_set_text(GTK_LABEL(prompt_label_.get()), prompt);
    if (*prompt) gtk_widget_show(prompt_label_.get());
    update_window();
}

void MainWindow::thread_sleep(int ms) {
    std::fprintf(stderr, "sleep: %d\n", ms);
    if (ms > 0) g_usleep(static_cast<gulong>(ms) * 1000);
}

// ---- commands ------------------------------------------------------------------------------

namespace {

// The outside program as the first word of a command line: quoted only when its path needs it,
// so the usual path stays exactly as it is.
std::string program_word(const std::string& path) {
    bool plain = !path.empty() && path.find_first_not_of(
                                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789/._-+:,@%") == std::string::npos;
    if (plain) return path;
    g_autofree char* quoted = g_shell_quote(path.c_str());
    return quoted;
}

}  // namespace

void MainWindow::load_commands() {
    commands_ = std::make_shared<CommandList>();
    init_sample_commands();
    processor_ = std::make_shared<GestureProcessor>();
    processor_->set_commands(commands_);
    processor_->set_mainwindow(this);
}

void MainWindow::init_sample_commands() {
    struct Row {
        const char* name;
        const char* word;  // the outside program's word, or null for no command line
        const char* prompt;
        int keep;
        bool quit, hide;
        GesturePoint cells[4];
    };
    static const Row rows[] = {
        {"hide", nullptr, nullptr, 0, false, true, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"exit", nullptr, nullptr, 0, true, false, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {"showdesktop", "showdesktop", nullptr, 0, false, true, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        {"sleep", "sleep", "正在待机...", 2000, false, false, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
        {"shutdown",
         "shutdown",
         "正在关机...",
         2000,
         false,
         false,
         {{0, 0}, {1, 1}, {2, 1}, {3, 0}}},
    };
    const std::string program = program_word(ludrin_program());
    for (const Row& row : rows) {
        auto command = std::make_shared<Command>();
        command->set_command_name(row.name);
        command->set_quit(row.quit);
        command->set_hide(row.hide);
        auto gesture = std::make_shared<Gesture>();
        command->set_gesture(gesture);
        gesture->set_name(row.name);
        if (row.word) {
            command->set_exec((program + " " + row.word).c_str());
            command->set_prompt(row.prompt);
            command->set_keep(row.keep);
        }
        auto points =
            std::make_shared<GesturePointList>(std::begin(row.cells), std::end(row.cells));
        gesture->set_points(std::move(points));
        commands_->push_back(std::move(command));
    }
}

}  // namespace quorvel::src
