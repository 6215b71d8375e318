// One cell of the board as the window shows it: its cell coordinates, where its picture sits
// and where its touch centre is (board-area pixels), whether it was touched in the current
// gesture, and the image widget that shows it.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "GObjectRef.hpp"
#include "GesturePoint.hpp"

namespace quorvel::src {

class GestureImage {
public:
    GestureImage() = default;

    GesturePoint get_gesture_point() const { return gesture_point_; }
    void set_gesture_point(GesturePoint p) { gesture_point_ = p; }
    GesturePoint get_location() const { return location_; }
    void set_location(GesturePoint p) { location_ = p; }
    GesturePoint get_conter_point() const { return conter_point_; }
    void set_conter_point(GesturePoint p) { conter_point_ = p; }
    bool get_active() const { return active_; }
    void set_active(bool active) { active_ = active; }
    // The widget, lent (null until set).
    GtkWidget* get_image() const { return image_.get(); }
    void set_image(GtkWidget* image) { image_.reset(image); }

private:
    GesturePoint gesture_point_;
    GesturePoint location_;
    GesturePoint conter_point_;
    bool active_ = false;
    GObjectRef<GtkWidget> image_;
};

using GestureImageList = std::vector<std::shared_ptr<GestureImage>>;

}  // namespace quorvel::src
