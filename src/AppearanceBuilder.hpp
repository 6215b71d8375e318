// Produces the window's three appearance records, always from their compiled-in defaults:
// index 0 the window, 1 the clock label, 2 the board area.
#pragma once

#include <memory>

#include "Appearance.hpp"
#include "Config.hpp"

namespace quorvel::src {

namespace Appearances {
class LabelAppearance;
}

// The prompt label's record, from the settings' prompt_label_* values.
std::shared_ptr<Appearances::LabelAppearance> prompt_label_appearance(const Config& config);

class AppearanceBuilder {
public:
    AppearanceBuilder();

    Appearances::AppearanceList* get_appearances() const { return appearances_.get(); }
    void set_appearances(std::shared_ptr<Appearances::AppearanceList> list) {
        appearances_ = std::move(list);
    }

    // Reads nothing; always 0 and the list stays as it is.
    int load_from_file(const char* filename);
    // Replaces the list with three new default records and returns 2 (0 for a null config).
    int load_from_config(const Config* config);

private:
    std::shared_ptr<Appearances::AppearanceList> appearances_;
};

}  // namespace quorvel::src
