#include "FontSetup.hpp"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Log.hpp"
#include "Paths.hpp"

namespace quorvel::src {

namespace {

// Far beyond any configuration of a few families (ours is under 5 kB), far below what would
// hold up the start.
constexpr off_t kMaxFontConfigurationBytes = 1 << 20;

bool refuse(const std::string& file, const char* why) {
    log::font_configuration_refused(file.c_str(), why);
    return false;
}

}  // namespace

bool use_own_font_configuration() {
    const char* chosen = std::getenv("FONTCONFIG_FILE");
    if (chosen && *chosen) return false;
    const std::string file = data_file("fonts.conf");
    // The font library reads whatever the name leads to: a FIFO would hold the start before any
    // window, a link to a device would be read for ever, a directory would be taken as a folder
    // of configuration files.
    struct stat st {};
    if (stat(file.c_str(), &st) != 0)
        return errno == ENOENT ? false : refuse(file, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(file, "not a regular file");
    if (st.st_size > kMaxFontConfigurationBytes) return refuse(file, "larger than 1 MiB");
    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    const auto* name = reinterpret_cast<const FcChar8*>(file.c_str());
    const char* failed = nullptr;
    if (!FcConfigParseAndLoad(config, name, FcTrue) || !FcConfigBuildFonts(config)) {
        failed = "it does not load";
    } else {
        // Without a face the clock and the prompt would draw nothing at all.
        const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
        if (!fonts || fonts->nfont == 0) failed = "no fonts in it";
    }
    if (failed || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return refuse(file, failed ? failed : "it cannot be made current");
    }
    // The configuration stays current for the life of the process; the reference made here
    // is never given back, so it outlives whatever the toolkit does with its own references.
    return true;
}

}  // namespace quorvel::src
