/*
 * Hands out default settings records. The check accepts any non-null name without opening it.
 */
#include "ConfigLoader.hpp"

#include "Support.hpp"

namespace quorvel::src {

std::shared_ptr<Config> ConfigLoader::load_from_file(const char* file_name) {
    QV_RETURN_VAL_IF_FAIL("load_from_file", file_name != NULL, nullptr);
    return std::make_shared<Config>();
}

}  // namespace quorvel::src
