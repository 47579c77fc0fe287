// Outline fonts from outside through the host font writer, on a temporary drive C: of a test machine:
// every build either is abandoned or gives a file whose positions, slot tables and outline copy
// agree with each other. Traps when they do not. Seeds: the outline fonts of outline_corpus.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/installer.h"
#include "binary/binary.h"
#include "dosfile/drives.h"
#include "dosfile/guard.h"
#include "hostfont/host_format.h"
#include "hostfont/hostfont.h"
#include "hostfont/writer.h"
#include "install/catalogue.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "script/engine.h"
#include "script/scripttext.h"
#include "support/machine/test_machine.h"

namespace {

namespace fs = std::filesystem;
namespace format = hostfont::format;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Every message the writer may show, and the conversion table the face number looks up.
constexpr const char* script =
    "##A start\r\n##Q\r\n!!\r\n"
    "&&err_abort {\r\nx\r\n}\r\n&&err_inval {\r\nx\r\n}\r\n&&err_dkerr {\r\nx\r\n}\r\n"
    "&&err_wrerr {\r\nx\r\n}\r\n&&err_rderr {\r\nx\r\n}\r\n&&err_nomem {\r\nx\r\n}\r\n"
    "&&tf_convert {\r\n1234,2001\r\n}\r\n!!\r\n";

struct Machine {
  fs::path drive;
  std::unique_ptr<platform::TestMachine> machine;

  Machine() {
    drive = fs::temp_directory_path() / ("kf-hostfont-fuzz-" + std::to_string(getpid()));
    fs::create_directories(drive);
    platform::DosConfig config;
    platform::DriveMapping c;
    c.letter = 'C';
    c.hostDirectories = {drive.string()};
    config.drives.push_back(c);
    machine = std::make_unique<platform::TestMachine>(config);
    machine->install();
    // Every box is answered at once: Esc closes the messages, Enter the continue boxes.
    machine->keyboard().onEmpty = [this] {
      machine->keyboard().push({platform::keys::esc, platform::keys::enter});
    };
    std::ofstream(drive / "AB1234.TDF", std::ios::binary) << "tarnfamily=7\r\n";
  }
  // Each input starts from a reset installer with the script loaded, as the build action finds it.
  void start() {
    app::resetInstaller();
    const std::string text = script;
    script::setScriptBytes(std::vector<char>(text.begin(), text.end()));
    script::indexLabels();
    screen::setTextResolver(script::resolveScriptText);
    screen::initScreen();
    dosfile::recordStartDirectory();
  }
  ~Machine() {
    machine.reset();
    std::error_code ignored;
    fs::remove_all(drive, ignored);
  }
};

Machine& theMachine() {
  static Machine machine;
  return machine;
}

// A field outside the file throws binary::OutOfRange, which the caller turns into a trap.
void checkFile(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& font) {
  require(file.size() >= format::headerSize);
  require(std::memcmp(file.data(), format::signature, format::signatureLength) == 0);
  const binary::Reader fields(file);
  const std::uint32_t block = fields.longWord(format::pageBlockPos);
  const std::uint32_t records = fields.longWord(format::recordTablePos);
  const std::uint32_t outline = fields.longWord(format::outlineDataPos);
  require(block == format::headerSize + 1 + std::strlen("Short"));
  require(records == block + format::pageBlockSize);
  require(outline >= records && (outline - records) % format::slotSize == 0);
  require(outline == file.size() - font.size());
  const std::uint32_t slots = (outline - records) / format::slotSize;
  for (const format::CodePage& page : format::codePages) {
    for (int k = 0; k < page.entries(); ++k) {
      const std::uint16_t slot = fields.word(block + page.tablePos + 2 * static_cast<std::size_t>(k));
      require(slot == page.defaultSlot || slot < slots);
    }
  }
  // The copy is the font, but for the two rounded fields of a full first block.
  for (std::size_t k = 0; k < font.size(); ++k) {
    const bool rounded = font.size() >= 4096 && ((k >= 12 && k < 16) || k == 16 || k == 17);
    if (!rounded) require(file[outline + k] == font[k]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Machine& m = theMachine();
  const std::vector<std::uint8_t> font(data, data + size);
  std::ofstream(m.drive / "QV001234.OLN", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  m.start();
  hostfont::hostFontBuild.outlinePath = "C:\\QV001234.OLN";
  hostfont::hostFontBuild.hostFontPath = "C:\\QV001234.OXF";
  install::TypefaceRecord record{};
  install::copyField(record.shortFaceName, "Short");
  bool built = false;
  {
    dosfile::StreamPtr in, out;
    require(dosfile::guardedOpen("C:\\QV001234.OLN", dosfile::openFlags::read, in) == 0);
    require(dosfile::guardedOpen("C:\\QV001234.OXF", dosfile::openFlags::write, out) == 0);
    try {
      hostfont::OutlineHeader header;
      hostfont::readOutlineHeader(*in, header);
      hostfont::buildHostFont(record, *in, header, *out, "C:\\AB1234.TDF");
      built = dosfile::guardedClose(out) == 0;
    } catch (const hostfont::BuildAbandoned&) {
      // Only a font too short for its own header or loaded part is given up.
    }
  }
  if (built) {
    std::ifstream in(m.drive / "QV001234.OXF", std::ios::binary);
    try {
      checkFile(std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}}, font);
    } catch (const binary::OutOfRange&) {
      require(false);
    }
  }
  return 0;
}
