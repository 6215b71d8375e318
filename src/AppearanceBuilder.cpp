#include "AppearanceBuilder.hpp"

#include "EventBoxAppearance.hpp"
#include "LabelAppearance.hpp"
#include "Support.hpp"
#include "WindowAppearance.hpp"

namespace quorvel::src {

AppearanceBuilder::AppearanceBuilder()
    : appearances_(std::make_shared<Appearances::AppearanceList>()) {}

int AppearanceBuilder::load_from_file(const char* filename) {
    QV_RETURN_VAL_IF_FAIL("load_from_file", filename != NULL, 0);
    return 0;
}

int AppearanceBuilder::load_from_config(const Config* config) {
    QV_RETURN_VAL_IF_FAIL("load_from_config", config != NULL, 0);
    auto list = std::make_shared<Appearances::AppearanceList>();
    list->push_back(std::make_shared<Appearances::WindowAppearance>());
    list->push_back(std::make_shared<Appearances::LabelAppearance>());
    list->push_back(std::make_shared<Appearances::EventBoxAppearance>());
    appearances_ = std::move(list);
    return 2;
}

}  // namespace quorvel::src
