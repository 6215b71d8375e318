/*
 * Builds appearance records in two ways: a free function fills a prompt label from the settings,
 * while the builder holds a shared list that load_from_config() swaps for default records. The
 * prompt label is not put in that list.
 */
#include "AppearanceBuilder.hpp"

#include "EventBoxAppearance.hpp"
#include "LabelAppearance.hpp"
#include "Support.hpp"
#include "WindowAppearance.hpp"

namespace quorvel::src {

std::shared_ptr<Appearances::LabelAppearance> prompt_label_appearance(const Config& c) {
    auto prompt = std::make_shared<Appearances::LabelAppearance>();
    prompt->set_background(c.get_prompt_label_background());
    prompt->set_font(c.get_prompt_label_font());
    prompt->set_foreground(c.get_prompt_label_foreground());
    prompt->set_image(c.get_prompt_label_image());
    prompt->set_height(c.get_prompt_label_height());
    prompt->set_width(c.get_prompt_label_width());
    return prompt;
}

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
    // Swapped in only once complete. An owner of the former list keeps it unchanged, but a raw
    // pointer from get_appearances() does not keep it alive.
    appearances_ = std::move(list);
    return 2;
}

}  // namespace quorvel::src
