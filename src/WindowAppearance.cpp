/*
 * Fills surface records by property name, passing each pair to the base setter before trying the
 * two names added here.
 */
#include "WindowAppearance.hpp"

#include <cstring>

#include "Paths.hpp"
#include "Support.hpp"

namespace quorvel::src::Appearances {

SurfaceAppearance::SurfaceAppearance(const char* image, const char* foreground)
    : image_(image), foreground_(foreground) {}

void SurfaceAppearance::set_property_value(const char* property, const char* value) {
    QV_RETURN_IF_FAIL("set_property_value", property != NULL);
    QV_RETURN_IF_FAIL("set_property_value", value != NULL);
    Appearance::set_property_value(property, value);
    // The comparison is case-sensitive: "Font" sets neither field here.
    if (std::strcmp(property, "font") == 0)
        set_font(value);
    else if (std::strcmp(property, "image") == 0)
        set_image(value);
}

// Four hex digits per channel make the foreground black; background_ keeps its in-class default.
WindowAppearance::WindowAppearance()
    : SurfaceAppearance(data_file("bk.png").c_str(), "#000000000000") {}

}  // namespace quorvel::src::Appearances
