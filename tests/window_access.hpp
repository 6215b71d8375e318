// The in-process tests' and the handler benchmark's way to the window's private members: its
// widgets, lists and clock timer to look at, and its input handlers to feed synthetic events.
// The window names this struct as its friend; the program itself never uses it.
#pragma once

#include "MainWindow.hpp"

namespace quorvel::src {

struct MainWindowAccess {
    static GtkWidget* window(const MainWindow& w) { return w.window_.get(); }
    static GtkWidget* eventbox(const MainWindow& w) { return w.eventbox_.get(); }
    static GtkWidget* time_label(const MainWindow& w) { return w.time_label_.get(); }
    static GtkWidget* prompt_label(const MainWindow& w) { return w.prompt_label_.get(); }
    static CommandList* commands(const MainWindow& w) { return w.commands_.get(); }
    static GestureProcessor* processor(const MainWindow& w) { return w.processor_.get(); }
    static const GestureImageList& gesture_images(const MainWindow& w) {
        return *w.stroke_->board().cells();
    }
    static const GestureImageList& active_images(const MainWindow& w) {
        return *w.stroke_->board().touched();
    }
    static const GesturePointList& active_points(const MainWindow& w) {
        return *w.stroke_->board().trail();
    }
    static TimeoutTimer* timing_timer(const MainWindow& w) { return w.clock_.timer(); }

    // The handlers as the toolkit calls them, with the widget that received the event.
    static bool key_pressed(MainWindow& w, GtkWidget* window, GdkEventKey* event) {
        return w.on_key_pressed(window, event);
    }
    static bool button_pressed(MainWindow& w, GtkWidget* window, GdkEventButton* event) {
        return w.on_button_pressed(window, event);
    }
    static bool board_pressed(MainWindow& w, GtkWidget* eventbox, GdkEventButton* event) {
        return w.on_eventbox_button_pressed(eventbox, event);
    }
    static bool board_motion(MainWindow& w, GtkWidget* eventbox, GdkEventMotion* event) {
        return w.on_eventbox_motion_notified(eventbox, event);
    }
    static bool board_released(MainWindow& w, GtkWidget* eventbox, GdkEventButton* event) {
        return w.on_eventbox_button_released(eventbox, event);
    }
    static bool board_exposed(MainWindow& w, GtkWidget* eventbox, GdkEventExpose* event) {
        return w.on_eventbox_exposed(eventbox, event);
    }
};

}  // namespace quorvel::src
