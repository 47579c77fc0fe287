// Installation scripts from outside, run in process to their end with a key stream: start-up, the
// label index, every command, and the built-in actions over a small machine whose drives are
// write-protected, so every run starts from the same disks. The input is one byte K, then K key bytes
// (a byte below 80h is that character, 0Dh Enter and 1Bh Esc included; 80h and above name an extended
// key), then the script. A run must end through the quit sequence (exit code 255) or because the keys
// ran out; one that runs more commands than any journey needs is stopped by the command observer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/installer.h"
#include "dosfile/guard.h"
#include "hostfont/hostfont.h"
#include "forge/drawing_forge.h"
#include "install/selection.h"
#include "platform/machine.h"
#include "support/machine/test_machine.h"
#include "screen/state.h"
#include "script/engine.h"
#include "script/scripttext.h"

namespace {

namespace fs = std::filesystem;
namespace k = platform::keys;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr platform::KeyCode extendedKeys[] = {
    k::f1,  k::f5,   k::f6,   k::up,  k::down, k::left, k::right, k::home,
    k::end, k::pgUp, k::pgDn, k::ins, k::del,  k::f2,   k::f10,   k::ctrlBreak,
};

// Commands one run may execute: the sample script's longest journey takes a few hundred. A loop that
// waits for keys still ends with them; one that never waits, or calls actions over and over, ends here.
constexpr unsigned commandsPerRun = 20000;
constexpr int runawayStatus = 70;

unsigned commandsRun = 0;

void observeCommand(script::ScriptPos letter) {
  require(letter < script::blockEnd());
  if (++commandsRun > commandsPerRun) throw platform::PlatformExit{runawayStatus, "runaway script"};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A diskette with a catalogue and one typeface, and drive C: with an installed typeface, the host
// application's directory and a drawing: enough for every action to find something.
fs::path makeMachine() {
  std::string pattern = (fs::temp_directory_path() / "kfscriptfuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path root = pattern;
  const std::string description =
      "msshortface=Fz\r\nmsface=Fuzz Face\r\nfontform=Book\r\nimage=I\r\nusage=U\r\ncompatible=C\r\n";
  writeFile(root / "A" / "tfp.cfg", "disk=1/\r\npkg=FUZZ\r\nTDF1=KF3001.TDF,1\r\nOLN1=QV003001.OLN,1\r\n");
  writeFile(root / "A" / "label.dat", "x");
  writeFile(root / "A" / "KF3001.TDF", description);
  writeFile(root / "A" / "QV003001.OLN", std::string(600, 'o'));
  writeFile(root / "C" / "KFFONTS" / "KF3001.TDF", description);
  writeFile(root / "C" / "KFFONTS" / "QV003001.OLN", std::string(600, 'o'));
  writeFile(root / "C" / "HV" / "HRXFL.OVL", "x");
  for (const install::NamedDrawing& drawing : install::demoDrawings())
    writeFile(root / "C" / "KFFONTS" / drawing.name, std::string(drawing.bytes.begin(), drawing.bytes.end()));
  return root;
}

platform::DosConfig machineDrives() {
  static const fs::path root = makeMachine();
  platform::DosConfig config;
  for (char letter : {'A', 'C'}) {
    platform::DriveMapping drive;
    drive.letter = letter;
    drive.hostDirectories = {(root / std::string(1, letter)).string()};
    drive.writeProtected = true;
    config.drives.push_back(drive);
  }
  config.currentDirectory = "C:\\";
  return config;
}

platform::TestMachine& machine() {
  static platform::TestMachine* pc = [] {
    auto* m = new platform::TestMachine(machineDrives());
    m->install();
    return m;
  }();
  return *pc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t keyCount = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* keyBytes = data + 1;
  const std::vector<char> scriptBytes(data + 1 + keyCount, data + size);

  platform::TestMachine& pc = machine();
  pc.reconfigureDos(machineDrives());
  pc.keyboard().buffer().clear();
  app::resetInstaller();
  script::setCommandObserver(observeCommand);
  commandsRun = 0;
  std::size_t nextKey = 0;
  pc.keyboard().onEmpty = [&] {
    if (nextKey == keyCount) return;  // the keyboard then ends the run, as a used-up key script does
    const std::uint8_t b = keyBytes[nextKey++];
    pc.keyboard().push(b < 0x80 ? platform::KeyCode(b) : extendedKeys[b % std::size(extendedKeys)]);
  };

  int status = 0;
  try {
    script::runScriptBytes(scriptBytes);
  } catch (const platform::ProgramEnd& end) {
    status = end.exitCode;
  } catch (const platform::PlatformExit& exit) {
    status = exit.status;
  }
  require(status == 255 || status == 3 || status == runawayStatus);
  require(pc.dos().openFileCount() == 0);
  app::resetInstaller();
  return 0;
}
