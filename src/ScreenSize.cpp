#include "ScreenSize.hpp"

namespace quorvel::src {

ScreenSize::~ScreenSize() {
    if (handler_) g_signal_handler_disconnect(gdk_screen_get_default(), handler_);
}

void ScreenSize::read() {
    GdkScreen* screen = gdk_screen_get_default();
    width_ = gdk_screen_get_width(screen);
    height_ = gdk_screen_get_height(screen);
}

void ScreenSize::follow(std::function<void()> changed) {
    changed_ = std::move(changed);
    if (!handler_)
        handler_ = g_signal_connect(gdk_screen_get_default(), "size-changed",
                                    G_CALLBACK(size_changed), this);
}

void ScreenSize::size_changed(GdkScreen*, gpointer self) {
    auto* size = static_cast<ScreenSize*>(self);
    if (size->changed_) size->changed_();
}

}  // namespace quorvel::src
