// The one way the window obtains its settings. There is no settings file format: the name is
// accepted and ignored, and the record always holds the compiled-in defaults.
#pragma once

#include <memory>

#include "Config.hpp"

namespace quorvel::src {

class ConfigLoader {
public:
    // A new record with every default; null (with a critical warning) for a null name.
    static std::shared_ptr<Config> load_from_file(const char* file_name);
};

}  // namespace quorvel::src
