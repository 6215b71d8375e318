/*
 * Gives the board area its defaults; the yellow is red 65535, green 65280, blue 0.
 */
#include "EventBoxAppearance.hpp"

#include "Paths.hpp"

namespace quorvel::src::Appearances {

EventBoxAppearance::EventBoxAppearance()
    : SurfaceAppearance(data_file("board_bk.png").c_str(), "#ffffff000000") {}

}  // namespace quorvel::src::Appearances
