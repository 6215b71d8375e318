// The default screen's size in pixels, and the toolkit's word that it changed (RandR: a bigger
// or smaller panel, a panel turned upright), which the lock window follows.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace quorvel::src {

class ScreenSize {
public:
    ScreenSize() = default;
    // Stops following the screen.
    ~ScreenSize();
    ScreenSize(const ScreenSize&) = delete;
    ScreenSize& operator=(const ScreenSize&) = delete;

    // Takes the default screen's size as it is now.
    void read();
    int width() const { return width_; }
    int height() const { return height_; }
    // From now on, changed is called after each change of the screen's size (connected once;
    // a later call replaces the handler). It reads the new size itself.
    void follow(std::function<void()> changed);

private:
    static void size_changed(GdkScreen* screen, gpointer self);

    int width_ = 800;
    int height_ = 480;
    gulong handler_ = 0;
    std::function<void()> changed_;
};

}  // namespace quorvel::src
