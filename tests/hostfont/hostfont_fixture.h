// Running actions 7 and 8 and the host font writer in process: drive C: on a temporary directory with
// the typeface directory C:\TF and the host directory C:\HV, outline fonts forged from descriptions,
// and the message script and answered key waits of kftest::ActionTest.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "support/actions/action_test.h"

namespace hostfonttest {

// One character of a forged font, its box in outline units (1000 per em unless the font says).
struct Glyph {
  std::uint16_t id = 0;
  std::int16_t width = 0;
  std::int16_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The description of a character whose box is exactly the glyph's (minimum below maximum on both axes).
std::string glyphDescription(const Glyph& glyph);
// A font of these characters in directory order, after `fontLines` (resolution, pokes, ...).
std::string fontDescription(const std::vector<Glyph>& glyphs, const std::string& fontLines = "");
std::string forgeFont(const std::string& description);

// A complete description file's text (CR LF lines), with `extraLines` ("tarnfamily=..." and such).
std::string descriptionText(const std::string& face, const std::string& form,
                            const std::string& extraLines = "");

class HostFontTest : public kftest::ActionTest {
 protected:
  // Loads the script and starts the screen as the command loop would before an action; the typeface
  // directory is C:\TF and the host directory C:\HV (with its overlay HRXFL.OVL).
  void startInstaller(const std::string& conversionTable = "&&tf_convert {\n1234,2001\nF77,3077\n}\n");

  std::filesystem::path typefaces() { return tempDrive('C') / "TF"; }
  std::filesystem::path host() { return tempDrive('C') / "HV"; }
  std::filesystem::path fonts() { return host() / "FONTS"; }

  // Installs typeface `number` (four digits): AB<number>.TDF and QV00<number>.OLN in C:\TF.
  void installTypeface(const std::string& number, const std::string& fontBytes,
                       const std::string& face = "Face", const std::string& extraLines = "");
  // Fills the typeface table as action 7 leaves it, without running it: one record per number, in
  // this order, chosen where `chosen` says (all when empty).
  void chooseTypefaces(const std::vector<std::string>& numbers, const std::vector<bool>& chosen = {});
  // Installs one typeface, chooses it and runs action 8; the host font file's bytes, or "" when the
  // action failed.
  std::string buildOne(const std::string& fontBytes, const std::string& extraLines = "",
                       const std::string& number = "1234");

};

inline constexpr platform::KeyCode enter = platform::keys::enter;
inline constexpr platform::KeyCode esc = platform::keys::esc;
inline constexpr platform::KeyCode space = platform::keys::space;

}  // namespace hostfonttest
