/*
 * Turns short glyph descriptions into outline fonts and installs them, each with a matching
 * description file, where actions 7 and 8 look for them. The installer works on global state, so
 * startInstaller has to run first to load the script and set both directories. After that a test
 * either lets action 7 fill the typeface table or has it filled directly, and the build reads the
 * table, the selection flags and the files together. File names are formed from the typeface
 * number in several places here and must stay the same in all of them.
 */
#include "hostfont/hostfont_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "dosfile/drives.h"
#include "dosfile/guard.h"
#include "hostfont/hostfont.h"
#include "install/catalogue.h"
#include "install/selection.h"
#include "forge/outline_forge.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "script/engine.h"
#include "script/scripttext.h"

namespace hostfonttest {

namespace fs = std::filesystem;

using kftest::crlf;

std::string glyphDescription(const Glyph& g) {
  // Each axis gives two entry numbers, the minimum's first; point1 then names the lower left
  // corner and point3 the upper right, which makes the box exactly the glyph's.
  const std::vector<unsigned> x = outline::controlledEntries({g.minX, g.maxX});
  const std::vector<unsigned> y = outline::controlledEntries({g.minY, g.maxY});
  return "char\n id " + std::to_string(g.id) + "\n width " + std::to_string(g.width) + "\n x " +
         std::to_string(g.minX) + " " + std::to_string(g.maxX) + "\n y " + std::to_string(g.minY) + " " +
         std::to_string(g.maxY) + "\n point1 e:" + std::to_string(x[0]) + " e:" + std::to_string(y[0]) +
         "\n point3 e:" + std::to_string(x[1]) + " e:" + std::to_string(y[1]) + "\nend\n";
}

std::string fontDescription(const std::vector<Glyph>& glyphs, const std::string& fontLines) {
  std::string text = fontLines;
  for (const Glyph& g : glyphs) text += glyphDescription(g);
  return text;
}

std::string forgeFont(const std::string& description) {
  const std::vector<std::uint8_t> bytes = outline::forgeOutlineFont(description);
  return std::string(bytes.begin(), bytes.end());
}

std::string descriptionText(const std::string& face, const std::string& form, const std::string& extraLines) {
  // extraLines goes last and through the same line end conversion, so a text without a final
  // newline leaves the file's last line unended.
  return crlf("msshortface=Short " + face + "\nmsface=" + face + "\nfontform=" + form + "\nimage=Image of " +
              face + "\nusage=Usage of " + face + "\ncompatible=Compatible " + face + "\n" + extraLines);
}

void HostFontTest::startInstaller(const std::string& conversionTable) {
  loadActionScript(conversionTable);
  fs::create_directories(typefaces());
  fs::create_directories(host());
  kftest::writeHostFile(host() / "HRXFL.OVL", "overlay");
  // Set after the script is loaded, so that the test's directories are the ones in force.
  std::snprintf(script::typefaceDirectory, sizeof script::typefaceDirectory, "C:\\TF");
  std::snprintf(script::hostDirectory, sizeof script::hostDirectory, "C:\\HV");
}

void HostFontTest::installTypeface(const std::string& number, const std::string& fontBytes,
                                   const std::string& face, const std::string& extraLines) {
  kftest::writeHostFile(typefaces() / ("AB" + number + ".TDF"),
                        descriptionText(face, "Book " + number, extraLines));
  kftest::writeHostFile(typefaces() / ("QV00" + number + ".OLN"), fontBytes);
}

// `chosen` must be empty or hold an entry for every number, as it is indexed without a check.
void HostFontTest::chooseTypefaces(const std::vector<std::string>& numbers, const std::vector<bool>& chosen) {
  const int count = static_cast<int>(numbers.size());
  install::allocateTypefaceTable(count);
  for (int i = 0; i < count; ++i) {
    install::TypefaceRecord& record = install::typefaceTable.records[static_cast<std::size_t>(i)];
    install::copyField(record.descriptionFile, ("AB" + numbers[i] + ".TDF").c_str());
    install::copyField(record.outlineFile, ("QV00" + numbers[i] + ".OLN").c_str());
    install::copyField(record.displayName, ("Face " + numbers[i]).c_str());
    // The host font's name comes from this field, "Short 1234", and not from the description file,
    // which says "Short Face".
    install::copyField(record.shortFaceName, ("Short " + numbers[i]).c_str());
  }
  install::typefaceTable.typefaceCount = count;
  // Creates the flags for `count` typefaces before the loop below writes them by index.
  install::createSelectionLists(count);
  for (int i = 0; i < count; ++i)
    install::selectionLists.selectedFlags[static_cast<std::size_t>(i)] = chosen.empty() || chosen[i] ? 1 : 0;
}

std::string HostFontTest::buildOne(const std::string& fontBytes, const std::string& extraLines,
                                   const std::string& number) {
  installTypeface(number, fontBytes, "Face", extraLines);
  chooseTypefaces({number});
  // An empty result stands for a failed action, which is why callers assert that the bytes are not
  // empty before reading fields.
  if (!runAction(hostfont::buildHostFonts)) return "";
  return kftest::readHostFile(fonts() / ("QV00" + number + ".OXF"));
}

}  // namespace hostfonttest
