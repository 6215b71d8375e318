// The lock screen's own font configuration, made current before the toolkit starts.
#pragma once

namespace quorvel::src {

// Loads fonts.conf of the data directory as the process's font configuration, unless
// FONTCONFIG_FILE names one (a developer's or user's choice, and the test rig's). The
// system's configuration is some forty files read at every start; this one holds only what
// the clock and the prompt need and picks the same faces. Without the file the system's
// configuration is used as before; so it is, with a line on stderr saying why, when the file is
// not a regular file of at most 1 MiB, does not load or finds no fonts. Returns whether it was
// loaded.
bool use_own_font_configuration();

}  // namespace quorvel::src
