#include "FontSetup.hpp"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Paths.hpp"

namespace quorvel::src {

bool use_own_font_configuration() {
    const char* chosen = std::getenv("FONTCONFIG_FILE");
    if (chosen && *chosen) return false;
    const std::string file = data_file("fonts.conf");
    if (access(file.c_str(), R_OK) != 0) return false;
    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    const auto* name = reinterpret_cast<const FcChar8*>(file.c_str());
    if (!FcConfigParseAndLoad(config, name, FcTrue) || !FcConfigBuildFonts(config) ||
        !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return false;
    }
    // The configuration stays current for the life of the process; the reference made here
    // is never given back, so it outlives whatever the toolkit does with its own references.
    return true;
}

}  // namespace quorvel::src
