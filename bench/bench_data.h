// The data of the whole-run benchmarks, made at run time in a scratch directory: a one-diskette
// distribution set of full-size typefaces, installed typeface directories, a host application
// directory, drawings, and installation scripts of two sizes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "freetype_font.h"
#include "hostfont/code_table.h"
#include "forge/drawing_forge.h"
#include "forge/outline_forge.h"

namespace bench {

namespace fs = std::filesystem;

inline constexpr const char* fontDirectory = "/usr/share/fonts/truetype/dejavu";
inline constexpr std::size_t outlineFileSize = 256 * 1024;   // 40 typefaces make about 10 MB
inline constexpr std::uint32_t outlineLoadSize = 32 * 1024;  // the rest is read a character at a time

inline void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Text with CR LF line ends, as the installer's files have them (`text` uses "\n").
inline void writeDosText(const fs::path& path, const std::string& text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  writeBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

inline std::vector<fs::path> sourceFonts() {
  std::vector<fs::path> fonts;
  if (fs::is_directory(fontDirectory))
    for (const fs::directory_entry& entry : fs::directory_iterator(fontDirectory))
      if (entry.path().extension() == ".ttf") fonts.push_back(entry.path());
  std::sort(fonts.begin(), fonts.end());
  if (fonts.empty()) throw std::runtime_error(std::string("no DejaVu fonts in ") + fontDirectory);
  return fonts;
}

// A typeface the size of a real one: the characters FreeType gives, one more for every identity the
// host code table knows (each a copy of one of those), and outline data behind every box so that the
// file is `outlineFileSize` bytes long. Only the leading `outlineLoadSize` bytes are loaded at once.
inline std::vector<std::uint8_t> fullSizeOutlineFont(const fs::path& ttf, std::uint16_t fontId) {
  outline::ForgeFont font = olnforge::fontFromFreeType(ttf.string(), fontId);
  std::set<std::uint16_t> ids;
  for (const outline::ForgeCharacter& c : font.characters) ids.insert(c.id);
  const std::size_t base = font.characters.size();
  for (const hostfont::HostCode& code : hostfont::hostCodeTable) {
    if (!ids.insert(code.characterId).second) continue;
    outline::ForgeCharacter copy = font.characters[ids.size() % base];
    copy.id = code.characterId;
    font.characters.push_back(copy);
  }
  const std::size_t bare = outline::writeOutlineFont(font).size();
  const std::size_t perCharacter = (outlineFileSize - bare) / font.characters.size();
  std::mt19937 random(fontId);
  for (outline::ForgeCharacter& c : font.characters) {
    c.trailing.resize(perCharacter);
    for (std::uint8_t& byte : c.trailing) byte = static_cast<std::uint8_t>(random());
  }
  font.characters.back().trailing.resize(perCharacter + outlineFileSize - bare -
                                         perCharacter * font.characters.size());
  font.loadSize = outlineLoadSize;
  return outline::writeOutlineFont(font);
}

struct Typeface {
  std::string description;  // "KF1001.TDF"
  std::string outline;      // "QV001001.OLN"
};

inline Typeface typefaceNames(int k) {
  const std::string number = std::to_string(1000 + k);
  return {"KF" + number + ".TDF", "QV00" + number + ".OLN"};
}

inline std::string descriptionText(int k, const fs::path& ttf) {
  const std::string stem = ttf.stem().string();
  return "msshortface=Bench" + std::to_string(k) + "\nmsface=" + stem + " " + std::to_string(k) +
         "\nfontform=Book\nimage=Timing set\nusage=Benchmarks\ncompatible=None\ntarnfamily=" +
         std::to_string(10 + k % 5) + "\n";
}

// Diskette 1 of a one-diskette set in `disk`: tfp.cfg, label.dat and `count` typefaces, numbered from
// `first` on (a catalogue holds at most 50 entries, so its own entries count from 1 in every set).
inline std::vector<Typeface> writeDistributionDisk(const fs::path& disk, int count, int first = 1) {
  fs::create_directories(disk);
  const std::vector<fs::path> fonts = sourceFonts();
  std::vector<Typeface> typefaces;
  std::string catalogue = "disk=1/ benchmark set, diskette 1 of 1\npkg=BENCHSET\n";
  for (int entry = 1; entry <= count; ++entry) {
    const int k = first + entry - 1;
    const Typeface names = typefaceNames(k);
    const fs::path& ttf = fonts[static_cast<std::size_t>(k - 1) % fonts.size()];
    writeDosText(disk / names.description, descriptionText(k, ttf));
    writeBytes(disk / names.outline, fullSizeOutlineFont(ttf, static_cast<std::uint16_t>(k)));
    catalogue += "TDF" + std::to_string(entry) + "=" + names.description + ",1\n";
    catalogue += "OLN" + std::to_string(entry) + "=" + names.outline + ",1\n";
    typefaces.push_back(names);
  }
  writeDosText(disk / "tfp.cfg", catalogue);
  writeDosText(disk / "label.dat", "benchmark set, diskette 1\n");
  return typefaces;
}

// The host application's directory: the overlay file the build checks for, and no other.
inline void writeHostDirectory(const fs::path& host) {
  fs::create_directories(host);
  writeDosText(host / "HRXFL.OVL", "overlay\n");
}

// `count` drawings of kind 3, 4 to 32 KB each, numbered from `first` on, with a comment and a typeface
// table that the sample script's conversion table renumbers.
inline std::vector<std::string> writeDrawings(const fs::path& dir, int count, int first = 1) {
  fs::create_directories(dir);
  std::mt19937 random(static_cast<std::mt19937::result_type>(1989 + first));
  std::vector<std::string> names;
  for (int k = first; k < first + count; ++k) {
    install::DrawingDescription drawing;
    drawing.comment = "Drawing " + std::to_string(k) + ", floor plan of block " + std::to_string(k % 17) +
                      ", revised for the planning office";
    install::ForgedRecord geometry;
    geometry.type = 12;
    geometry.format = 0;
    geometry.items.resize(8 * (512 + random() % 3584));
    for (std::uint8_t& byte : geometry.items) byte = static_cast<std::uint8_t>(random());
    drawing.records.push_back(geometry);
    const auto face = [&](int i) { return static_cast<std::uint16_t>(1001 + (k + i) % 6); };
    drawing.records.push_back(install::tableRecord(454, {face(0), 3, face(1), face(2), 20, 0, 0, 0}));
    drawing.records.push_back(install::tableRecord(418, {4, 4, 4, 4, 1, 0, 0, 0}));
    char name[32];
    std::snprintf(name, sizeof name, "DRW%05d.DRW", k);
    writeBytes(dir / name, install::buildDrawing(drawing));
    names.push_back(name);
  }
  return names;
}

// The start-up scripts: the same start screen, left with Esc, in a script of about 1 KB and in one
// padded to the largest size the installer takes. The padding is what makes a big script slow to
// start: comment lines the command loop scans past, and text and help labels that the index holds
// and that every lookup walks over before it reaches the start screen's own.
inline constexpr std::size_t largestScript = 65504;

inline std::string withDosLineEnds(const std::string& text) {
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  return dos;
}

inline std::string startScript(std::size_t size) {
  std::string commands = "Start-up benchmark script.\n## start marker\n";
  const std::string loop =
      "##D &&start_body &&start_status &&start_title\n"
      "##O {\nESC @@quit\nCR  @@quit\n}\n"
      "@@quit\n##Q\n";
  std::string screens;
  for (int n = 1; n <= 18; ++n) {
    char label[32];
    std::snprintf(label, sizeof label, "&&strtab%02d {\n", n);
    screens += std::string(label) + " string " + std::to_string(n) + " \n}\n";
  }
  screens +=
      "&&start_body {\n Benchmark start screen\n}\n"
      "&&start_status {\n ESC leaves\n}\n"
      "&&start_title {\n Start \n}\n";
  std::string padding;
  const auto script = [&] { return withDosLineEnds(commands + loop + "!!\n" + padding + screens + "!!\n"); };
  const auto fits = [&](std::string& part, const std::string& more) {
    part += more;
    if (script().size() <= size) return true;
    part.resize(part.size() - more.size());
    return false;
  };
  for (int n = 0; n < 100; ++n)
    if (!fits(commands, "-- comment line " + std::to_string(n) + " that the command loop passes over\n"))
      break;
  const std::string block =
      " {\n A text block that no command shows, one of the many that a large script holds.\n"
      " Its second line, so that the block is of an ordinary length for a screen.\n"
      " And a third line, as most of the screens of a real script have several.\n}\n";
  for (int n = 0; n < 200; ++n)  // 21 text labels of the script's own, at most 255 of a kind
    if (!fits(padding, "&&pad" + std::to_string(n) + block)) break;
  for (int n = 0; n < 200; ++n)
    if (!fits(padding, "%%pad" + std::to_string(n) + block)) break;
  std::string text = script();
  if (text.size() > size) throw std::runtime_error("the start script does not fit");
  text.insert(text.size() - 4, size - text.size(), ' ');  // blanks before the closing marker
  return text;
}

}  // namespace bench
