/*
 * Converts the gesture's name between C strings and its optional string.
 */
#include "Gesture.hpp"

#include "Support.hpp"

namespace quorvel::src {

const char* Gesture::get_name() const { return c_string(name_); }
void Gesture::set_name(const char* name) { name_ = opt_string(name); }

}  // namespace quorvel::src
