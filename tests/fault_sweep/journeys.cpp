/*
 * Builds the small machines on which the three journeys run and plays the user who sits at them.
 * The starting files are written below a root directory, and the same directories are then mapped
 * to DOS drive letters, so the two have to agree on the layout. During a run the screen is turned
 * into plain text and UserPolicy picks the keys by looking for known phrases in it, boxes before
 * the screens they cover. The policy remembers what it has answered, so one object serves one run.
 * Rewording a phrase in the program or its script means changing it here too.
 */
#include "fault_sweep/journeys.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "forge/drawing_forge.h"
#include "forge/outline_forge.h"
#include "platform/machine.h"

namespace sweep {

namespace fs = std::filesystem;

namespace {

// Missing parent directories are made on the way, so a fixture can name its files in any order. A
// failed write throws, since a run on an incomplete machine would give misleading findings.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The input must have bare newlines: each becomes CR LF, so a text that already had CR LF would
// end up with two carriage returns.
std::string dosText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Bytes that differ from position to position, so a file cut short or shifted never matches.
std::string patterned(std::size_t size, unsigned seed) {
  // The same size and seed give the same bytes on every run, and unsigned overflow simply wraps.
  // Bits 16 to 23 of the state are used because the lowest bits of such a generator repeat after a
  // few steps.
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// Only the face changes between an old and a new description, as in "Alpha (old)" and "Alpha",
// which is enough to tell the two files apart.
std::string description(const std::string& face, int family) {
  return dosText("msshortface=Sw" + face + "\nmsface=Sweep " + face + "\nfontform=Book\nimage=Plain " + face +
                 "\nusage=Tests\ncompatible=Swiss\ntarnfamily=" + std::to_string(family) + "\n");
}

// A small outline font whose characters have plain boxes, as the host font writer reads it.
std::string outlineFont(std::uint16_t fontId) {
  std::string text = "font-id " + std::to_string(fontId) + "\n";
  for (int i = 0; i < 4; ++i) {
    // Each character gets a different box. For i = 1 the id is 66 and the width 600, with x from
    // 30 to 540 and y from -10 to 705.
    const std::int16_t minX = static_cast<std::int16_t>(20 + 10 * i),
                       maxX = static_cast<std::int16_t>(500 + 40 * i);
    const std::int16_t minY = static_cast<std::int16_t>(-10 * i),
                       maxY = static_cast<std::int16_t>(700 + 5 * i);
    // The points name their coordinates by entry and not by value. Entry 0 belongs to the minimum
    // and entry 1 to the maximum, so point1 and point3 are opposite corners of the box.
    const std::vector<unsigned> x = outline::controlledEntries({minX, maxX});
    const std::vector<unsigned> y = outline::controlledEntries({minY, maxY});
    text += "char\n id " + std::to_string(65 + i) + "\n width " + std::to_string(560 + 40 * i) + "\n x " +
            std::to_string(minX) + " " + std::to_string(maxX) + "\n y " + std::to_string(minY) + " " +
            std::to_string(maxY) + "\n point1 e:" + std::to_string(x[0]) + " e:" + std::to_string(y[0]) +
            "\n point3 e:" + std::to_string(x[1]) + " e:" + std::to_string(y[1]) + "\nend\n";
  }
  const std::vector<std::uint8_t> bytes = outline::forgeOutlineFont(text);
  return std::string(bytes.begin(), bytes.end());
}

std::string sampleScript() {
  // The script comes from the source tree, so the journeys run with the sample itself and changes
  // to it show up here.
  std::ifstream in(fs::path(KF_SOURCE_DIR) / "examples" / "KFINSTAL.SCR", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty, so this one test covers both a missing and an
  // empty script.
  if (text.empty()) throw std::runtime_error("the sample script is missing");
  return text;
}

void makeInstallFixture(const fs::path& root) {
  const fs::path disk1 = root / "DISK1", disk2 = root / "DISK2", c = root / "C";
  // The number after each name is the diskette that holds the file, and it has to match where the
  // file is written below. The second typeface has its TDF on diskette 1 and its OLN on diskette
  // 2, so a single typeface needs a change of diskette.
  writeFile(disk1 / "tfp.cfg", dosText("disk=1/ sweep set, diskette 1 of 2\npkg=SWEEP\n"
                                       "TDF1=KF2001.TDF,1\nOLN1=QV002001.OLN,1\n"
                                       "TDF2=KF2002.TDF,1\nOLN2=QV002002.OLN,2\n"
                                       "TDF3=KF2003.TDF,2\nOLN3=QV002003.OLN,2\n"));
  writeFile(disk1 / "label.dat", dosText("sweep diskette 1\n"));
  writeFile(disk1 / "KF2001.TDF", description("Alpha", 11));
  // Larger than one 16 KiB copy buffer, so a copy is cut between its chunks too.
  writeFile(disk1 / "QV002001.OLN", patterned(20000, 1));
  writeFile(disk1 / "KF2002.TDF", description("Beta", 12));
  writeFile(disk2 / "tfp.cfg", dosText("disk=2/ sweep set, diskette 2 of 2\n"));
  writeFile(disk2 / "label.dat", dosText("sweep diskette 2\n"));
  writeFile(disk2 / "QV002002.OLN", patterned(3000, 2));
  writeFile(disk2 / "KF2003.TDF", description("Gamma", 13));
  writeFile(disk2 / "QV002003.OLN", patterned(900, 3));
  writeFile(c / "KFINSTAL.SCR", sampleScript());
  // An older installation of every typeface, which the journey replaces.
  writeFile(c / "KFFONTS" / "KF2001.TDF", description("Alpha (old)", 11));
  // The old outlines differ from the new ones in size both ways: 5000 bytes become 20000, 4000
  // become 3000 and 100 become 900. Their seeds differ as well, so a mixture of old and new cannot
  // pass for either.
  writeFile(c / "KFFONTS" / "QV002001.OLN", patterned(5000, 9));
  writeFile(c / "KFFONTS" / "KF2002.TDF", description("Beta (old)", 12));
  writeFile(c / "KFFONTS" / "QV002002.OLN", patterned(4000, 10));
  writeFile(c / "KFFONTS" / "KF2003.TDF", description("Gamma (old)", 13));
  writeFile(c / "KFFONTS" / "QV002003.OLN", patterned(100, 11));
}

void makeBuildFixture(const fs::path& root) {
  const fs::path c = root / "C";
  writeFile(c / "KFINSTAL.SCR", sampleScript());
  writeFile(c / "KFFONTS" / "KF2001.TDF", description("Alpha", 11));
  // Building reads the outlines, so they have to be real fonts here, while the install journey
  // only copies them and can do with patterns.
  writeFile(c / "KFFONTS" / "QV002001.OLN", outlineFont(2001));
  writeFile(c / "KFFONTS" / "KF2002.TDF", description("Beta", 12));
  writeFile(c / "KFFONTS" / "QV002002.OLN", outlineFont(2002));
  writeFile(c / "HV" / "HRXFL.OVL", "overlay\r\n");
  // The host font files of an earlier build, which the journey replaces.
  writeFile(c / "HV" / "FONTS" / "QV002001.OXF", patterned(700, 7));
  writeFile(c / "HV" / "FONTS" / "QV002002.OXF", patterned(900, 8));
}

void makeConvertFixture(const fs::path& root) {
  const fs::path c = root / "C";
  writeFile(c / "KFINSTAL.SCR", sampleScript());
  unsigned seed = 20;
  for (const install::NamedDrawing& drawing : install::demoDrawings()) {
    const std::string bytes(drawing.bytes.begin(), drawing.bytes.end());
    writeFile(c / "KFFONTS" / drawing.name, bytes);
    // An earlier converted copy of every drawing the list offers (kind 3), each of which is replaced.
    const bool listed = bytes.size() > 14 && bytes.compare(2, 7, std::string("kqtree\0", 7)) == 0 &&
                        bytes[11] == 5 && bytes[12] == 0 && bytes[13] == 3 && bytes[14] == 0;
    // The size is tested first, so the header bytes up to 14 can be read from a drawing of any
    // length. The raised seed gives each old copy its own content, so one drawing's copy cannot be
    // taken for another's.
    if (listed) writeFile(c / "HV" / drawing.name, patterned(300, ++seed));
  }
  // The directory has to exist even if no drawing passed the test above and so none created it.
  fs::create_directories(c / "HV");
}

bool shows(std::string_view screen, std::string_view text) {
  return screen.find(text) != std::string_view::npos;
}

namespace k = platform::keys;

}  // namespace

// These names are also the values of --journey and the endings of the test names, so they must
// stay unique and free of dashes and spaces.
const char* journeyName(Journey journey) {
  switch (journey) {
    case Journey::install:
      return "install";
    case Journey::build:
      return "build";
    case Journey::convert:
      return "convert";
  }
  return "?";
}

// Files are written over but nothing is removed, so the root should be new or empty; otherwise
// leftovers of an earlier run become part of the machine.
void makeFixture(Journey journey, const fs::path& root) {
  switch (journey) {
    case Journey::install:
      return makeInstallFixture(root);
    case Journey::build:
      return makeBuildFixture(root);
    case Journey::convert:
      return makeConvertFixture(root);
  }
}

// Only the install journey has a drive A. Its directories are listed in diskette order, because
// UserPolicy changes diskettes by number, counting from 1.
platform::DosConfig fixtureDrives(Journey journey, const fs::path& root) {
  platform::DosConfig config;
  if (journey == Journey::install) {
    platform::DriveMapping a;
    a.letter = 'A';
    a.hostDirectories = {(root / "DISK1").string(), (root / "DISK2").string()};
    config.drives.push_back(a);
  }
  platform::DriveMapping c;
  c.letter = 'C';
  c.hostDirectories = {(root / "C").string()};
  config.drives.push_back(c);
  config.currentDirectory = "C:\\";
  return config;
}

// The paths are relative to the machine root and use forward slashes, like the keys of a Snapshot,
// and not the DOS form.
std::vector<std::string> destinationDirectories(Journey journey) {
  switch (journey) {
    case Journey::install:
      return {"C/KFFONTS"};
    case Journey::build:
      return {"C/HV/FONTS"};
    case Journey::convert:
      return {"C/HV"};
  }
  return {};
}

std::string screenText() {
  const platform::Video& video = platform::video();
  std::string text;
  for (int row = 0; row < platform::Video::rows; ++row) {
    for (int column = 0; column < platform::Video::columns; ++column) {
      const std::uint8_t c = video.charAt(row, column);
      // Each cell gives exactly one character, so rows keep their width and columns line up. 0x41
      // stays A, a zero cell becomes a space, and a line-drawing character such as 0xC4 becomes a
      // question mark.
      text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : c == 0 ? ' ' : '?';
    }
    text += '\n';
  }
  return text;
}

// An empty answer comes only from passing the limit of 400, since answerScreen ends in a key for
// any text, even an unknown one. The caller can therefore take it as the sign that the run is
// stuck.
std::vector<platform::KeyCode> UserPolicy::answer(std::string_view screen) {
  // No journey of these machines needs a tenth of this; a run that gets here is going round in circles.
  if (++answers_ > 400) return {};
  // The text of the screen below a box can still be visible around it, so the box has to be tried
  // first. Otherwise keys meant for the screen would go to the box.
  std::vector<platform::KeyCode> keys = answerBox(screen);
  if (keys.empty()) keys = answerScreen(screen);
  return keys;
}

// The boxes over a screen: diskette prompts, error and retry boxes, confirmations.
std::vector<platform::KeyCode> UserPolicy::answerBox(std::string_view screen) {
  constexpr std::string_view diskPrompt = "Please put distribution disk ";
  if (const std::size_t at = screen.find(diskPrompt); at != std::string_view::npos) {
    // One digit is read: '2' gives 2. Any other character gives a number outside the range tested
    // below in this fixture, and so leads to ESC.
    const int disk = screen[at + diskPrompt.size()] - '0';
    // The counter holds repeats in a row. The first request for a diskette gives 0 and the next
    // three give 1 to 3; the fifth gives 4 and is answered with ESC.
    sameDiskAsked_ = disk == lastDiskAsked_ ? sameDiskAsked_ + 1 : 0;
    lastDiskAsked_ = disk;
    // The right diskette is in and still refused: give up rather than ask for ever.
    if (sameDiskAsked_ > 3 || disk < 1 || disk > disks_.diskCount('A')) return {k::esc};
    // The diskette has to be in the drive before ENTER is returned, because the program reads it
    // as soon as it gets the key.
    disks_.insertDisk('A', disk);
    return {k::enter};
  }
  // Any other screen breaks the row, so a later request for the same diskette starts counting from
  // 0 again.
  lastDiskAsked_ = 0;
  // The first match decides, so this box gets ENTER whatever general prompt it also shows.
  if (shows(screen, "The drawing program was not found")) return {k::enter};
  // Retry boxes of device errors, the space check and the catalogue: give up.
  if (shows(screen, "ESC gives up, ENTER tries again") || shows(screen, "Press ESC to quit, Press ENTER"))
    return {k::esc};
  // This has to come after the retry boxes: "Press ESC to quit, Press ENTER to continue" contains
  // phrases of both, and giving up must win, or a lasting fault would be retried until the limit.
  if (shows(screen, "Press ENTER to go on") || shows(screen, "Press ENTER to continue")) return {k::enter};
  for (std::string_view prompt :
       {"Press ESC to go on", "Press ESC to continue", "Press ESC to end the installer",
        "Press ESC to leave Install", "Press ESC to close the help"})
    if (shows(screen, prompt)) return {k::esc};
  return {};
}

// A path that is already shown is accepted with ENTER alone, as typing it again could add to it.
// Otherwise it is typed: C:\HV takes five keys and then ENTER.
std::vector<platform::KeyCode> UserPolicy::typePath(std::string_view screen, const char* path) {
  if (shows(screen, path)) return {k::enter};
  std::vector<platform::KeyCode> keys;
  // Going through unsigned char keeps a character above 0x7F from turning into a negative key
  // code.
  for (const char* c = path; *c; ++c)
    keys.push_back(static_cast<platform::KeyCode>(static_cast<unsigned char>(*c)));
  keys.push_back(k::enter);
  return keys;
}

// The tests run from top to bottom and the first match decides. The question about leaving comes
// first, since the menu it was asked from may still show behind it.
std::vector<platform::KeyCode> UserPolicy::answerScreen(std::string_view screen) {
  if (shows(screen, "Do you want to leave the installer now?")) return {'Y'};
  if (shows(screen, "Choose the typefaces to install") ||
      shows(screen, "Choose the typefaces to build font") ||
      shows(screen, "Choose the drawings to convert")) {
    // Every entry, then go on; shown again (nothing fits, nothing marked), stop.
    const int n = listAnswers_++;
    // The counter is never set back, so the keys are F5, then ENTER, then ESC for every later
    // showing, over the whole life of the object.
    if (n == 0) return {k::f5};
    if (n == 1) return {k::enter};
    return {k::esc};
  }
  if (shows(screen, "Press ENTER to return to the menu")) return {k::enter};
  if (shows(screen, "What would you like to do?")) {
    // The menu is used once. When it returns after the journey, ESC brings up the question about
    // leaving, which is answered with Y, and that ends the run.
    if (chosen_) return {k::esc};
    chosen_ = true;
    const char letter = journey_ == Journey::install ? 'i' : journey_ == Journey::build ? 'b' : 'c';
    return {static_cast<platform::KeyCode>(letter), k::enter};
  }
  if (shows(screen, "Source drive:")) return {'A', k::enter};
  // Installing asks for the typeface directory in step 2, the other journeys in step 1. Step 2
  // also exists with the drawing program's directory, so the words after the number are needed to
  // tell the two apart.
  if (shows(screen, "Step 2 of 3: the typeface directory")) return typePath(screen, "C:\\KFFONTS");
  if (shows(screen, "Step 1 of 3: the typeface directory") || shows(screen, "Step 1 of 3: the drawings'"))
    return typePath(screen, "C:\\KFFONTS");
  if (shows(screen, "Step 2 of 3: the drawing program's directory")) return typePath(screen, "C:\\HV");
  if (shows(screen, "for the outline fonts of your drawing program")) return {k::enter};
  // An unknown screen is counted and left with ESC, so the run can still end by itself. The
  // fault-free tests require this count to be 0, which brings a reworded or new screen to light.
  ++unknown_;
  return {k::esc};
}

}  // namespace sweep
