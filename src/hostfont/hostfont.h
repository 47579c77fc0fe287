// Building the host application's font files: built-in action 8 writes one host font file for every
// typeface that action 7 left chosen, into the host's FONTS directory, through a temporary file that
// then takes the place of the typeface's previous host font file. The writer itself is in writer.h.
#pragma once

namespace hostfont {

inline constexpr const char* fontsDirectoryName = "FONTS";
inline constexpr const char* hostOverlay = "HRXFL.OVL";         // must be in the host directory
inline constexpr const char* otherHostOverlay = "HRXFILE.OVL";  // must not be

// Built-in action 8.
void buildHostFonts();

// Clears the build's working state and its progress area. Only app::resetInstaller calls it.
void resetHostFontLayer();

}  // namespace hostfont
