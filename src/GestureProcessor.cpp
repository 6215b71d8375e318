#include "GestureProcessor.hpp"

#include "MainLoop.hpp"
#include "Support.hpp"

namespace quorvel::src {

static bool same_cells(const GestureImageList& touched, const GesturePointList& points) {
    // Lengths must agree, so a gesture that merely begins like a longer one does not match it, and
    // the loop can index both lists. Two empty lists count as equal.
    if (touched.size() != points.size()) return false;
    for (size_t i = 0; i < touched.size(); ++i) {
        GesturePoint cell = touched[i]->get_gesture_point();
        if (cell.x != points[i].x || cell.y != points[i].y) return false;
    }
    return true;
}

bool GestureProcessor::check_gesture(const GestureImageList* active_images) {
    QV_RETURN_VAL_IF_FAIL("check_gesture", active_images != NULL, false);
    if (!commands_) return false;
    // Iterate over a copy of the list's references: a nested handler could replace the list
    // while a matched command runs.
    CommandList commands = *commands_;
    for (const auto& command : commands) {
        const Gesture* gesture = command->get_gesture();
        const GesturePointList* points = gesture ? gesture->get_points() : nullptr;
        if (!points || !same_cells(*active_images, *points)) continue;
        run(*command);
        return true;
    }
    return false;
}

void GestureProcessor::run(const Command& command) {
    if (mainwindow_) mainwindow_->display_prompt(command.get_prompt());
    execute(command.get_exec());
    if (mainwindow_) {
        if (command.get_keep() > 0) mainwindow_->thread_sleep(command.get_keep());
        mainwindow_->display_prompt("");
    }
    if (command.get_quit()) {
        log::quitting();
        MainLoop::quit();
    }
    if (command.get_hide()) {
        log::hiding();
        if (mainwindow_) mainwindow_->hide();
    }
}

void GestureProcessor::execute(const char* exec) {
    QV_RETURN_IF_FAIL("execute", exec != NULL);
    log::executing(exec);
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_command_line_async(exec, &error)) log::error_message(error->message);
}

}  // namespace quorvel::src
