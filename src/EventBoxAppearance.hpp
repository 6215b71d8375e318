// The look of the board area: like the window's, with the board picture and a yellow foreground.
#pragma once

#include "WindowAppearance.hpp"

namespace quorvel::src::Appearances {

class EventBoxAppearance : public SurfaceAppearance {
public:
    EventBoxAppearance();
};

}  // namespace quorvel::src::Appearances
