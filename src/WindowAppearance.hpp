// The look of the toplevel window: font, background picture and colours.
#pragma once

#include "Appearance.hpp"

namespace quorvel::src::Appearances {

// The fields the window and the board-area records share, with the by-name setter that knows
// "font" and "image" besides the base's names.
class SurfaceAppearance : public Appearance {
public:
    const char* get_font() const { return font_.get(); }
    void set_font(const char* v) { font_.set(v); }
    const char* get_image() const { return image_.get(); }
    void set_image(const char* v) { image_.set(v); }
    const char* get_foreground() const { return foreground_.get(); }
    void set_foreground(const char* v) { foreground_.set(v); }
    const char* get_background() const { return background_.get(); }
    void set_background(const char* v) { background_.set(v); }

    void set_property_value(const char* property, const char* value) override;

protected:
    SurfaceAppearance(const char* image, const char* foreground);

private:
    StringProperty font_;
    StringProperty image_;
    StringProperty foreground_;
    StringProperty background_{"#000000000000"};
};

class WindowAppearance : public SurfaceAppearance {
public:
    WindowAppearance();
};

}  // namespace quorvel::src::Appearances
