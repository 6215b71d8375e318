// The look of a label: its place (used for the clock), its requested size, colours, font and
// optional background image.
#pragma once

#include <cstdint>

#include "Appearance.hpp"

namespace quorvel::src::Appearances {

// Holds the values that describe a label, with usable defaults from construction. LabelDecorator
// reads the size, colours, font and image; it does not use the position. Setters store numbers
// unchecked and update no widget, so a change shows only after the record is applied again.
class LabelAppearance : public Appearance {
public:
    LabelAppearance() = default;

    int32_t get_left() const { return left_; }
    void set_left(int32_t v) { left_ = v; }
    int32_t get_top() const { return top_; }
    void set_top(int32_t v) { top_ = v; }
    int32_t get_width() const { return width_; }
    void set_width(int32_t v) { width_ = v; }
    int32_t get_height() const { return height_; }
    void set_height(int32_t v) { height_ = v; }
    const char* get_foreground() const { return foreground_.get(); }
    void set_foreground(const char* v) { foreground_.set(v); }
    const char* get_background() const { return background_.get(); }
    void set_background(const char* v) { background_.set(v); }
    const char* get_font() const { return font_.get(); }
    void set_font(const char* v) { font_.set(v); }
    const char* get_image() const { return image_.get(); }
    void set_image(const char* v) { image_.set(v); }

private:
    // With these defaults the label's box runs from (50, 200) to (270, 280).
    int32_t left_ = 50;
    int32_t top_ = 200;
    int32_t width_ = 220;
    int32_t height_ = 80;
    // Four hex digits per channel: ffff is 65535 in all three, which is white.
    StringProperty foreground_{"#ffffffffffff"};
    StringProperty background_{"#000000000000"};
    // A Pango font string: family, style, then size in points.
    StringProperty font_{"Monospace Bold 50"};
    StringProperty image_;
};

}  // namespace quorvel::src::Appearances
