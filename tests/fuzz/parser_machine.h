// The test machine the catalogue and description targets read through: diskette drive A: on a
// temporary directory, and, from start() on, a script holding every message the readers may show. Each input
// is written to a file on the diskette and read back through the installer's own guarded streams.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/installer.h"
#include "dosfile/drives.h"
#include "dosfile/guard.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "script/engine.h"
#include "script/scripttext.h"
#include "support/machine/test_machine.h"

namespace fuzzmachine {

inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

class ParserMachine {
 public:
  ParserMachine() {
    drive_ = std::filesystem::temp_directory_path() / ("kf-parser-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(drive_);
    platform::DosConfig config;
    platform::DriveMapping a;
    a.letter = 'A';
    a.hostDirectories = {drive_.string()};
    config.drives.push_back(a);
    config.currentDirectory = "A:\\";
    machine_ = std::make_unique<platform::TestMachine>(config);
    machine_->install();
    machine_->keyboard().onEmpty = [this] { machine_->keyboard().push(platform::keys::esc); };
  }
  ~ParserMachine() {
    machine_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(drive_, ignored);
  }

  // Each input starts from a reset installer with the messages' script loaded and A: the source drive.
  void start() {
    app::resetInstaller();
    const std::string text =
        "##A start\r\n##Q\r\n!!\r\n&&err_abort {\r\nx\r\n}\r\n&&err_inval {\r\nx\r\n}\r\n"
        "&&err_dkerr {\r\nx\r\n}\r\n&&err_rderr {\r\nx\r\n}\r\n&&err_wrerr {\r\nx\r\n}\r\n!!\r\n";
    script::setScriptBytes(std::vector<char>(text.begin(), text.end()));
    script::indexLabels();
    screen::setTextResolver(script::resolveScriptText);
    screen::initScreen();
    dosfile::recordStartDirectory();
    script::sourceDrive = 'A';
  }

  // Puts `bytes` on the diskette under `name`.
  void put(const char* name, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(drive_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  platform::VirtualDos& dos() { return machine_->dos(); }

 private:
  std::filesystem::path drive_;
  std::unique_ptr<platform::TestMachine> machine_;
};

inline ParserMachine& parserMachine() {
  static ParserMachine machine;
  return machine;
}

// A text field holds its NUL within its width.
template <std::size_t N>
void requireTerminated(const char (&field)[N]) {
  require(std::memchr(field, '\0', N) != nullptr);
}

}  // namespace fuzzmachine
