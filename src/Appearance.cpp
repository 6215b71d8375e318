/*
 * Keeps an appearance record's two names and a standalone string property as optional strings;
 * setters convert through opt_string and getters lend the stored text through c_string.
 */
#include "Appearance.hpp"

#include <cstring>

#include "Support.hpp"

namespace quorvel::src::Appearances {

StringProperty::StringProperty(const char* initial) : value_(opt_string(initial)) {}
const char* StringProperty::get() const { return c_string(value_); }
void StringProperty::set(const char* value) { value_ = opt_string(value); }

const char* Appearance::get_objectid() const { return c_string(objectid_); }
void Appearance::set_objectid(const char* value) { objectid_ = opt_string(value); }
const char* Appearance::get_objectclass() const { return c_string(objectclass_); }
void Appearance::set_objectclass(const char* value) { objectclass_ = opt_string(value); }

// Dispatches to the direct setters. A null value stops at the check, so a name cannot be unset
// this way.
void Appearance::set_property_value(const char* property, const char* value) {
    QV_RETURN_IF_FAIL("set_property_value", property != NULL);
    QV_RETURN_IF_FAIL("set_property_value", value != NULL);
    if (std::strcmp(property, "objectid") == 0)
        set_objectid(value);
    else if (std::strcmp(property, "objectclass") == 0)
        set_objectclass(value);
}

}  // namespace quorvel::src::Appearances
