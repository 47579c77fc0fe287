/*
 * Holds one DOS configuration, the temporary directories behind its drives and the machine built
 * from both. A change to a drive goes into config_ first; applyDos then rebuilds the virtual DOS
 * from the whole configuration. The destructor drops the machine and deletes every directory that
 * makeTempDir handed out.
 */
#include "support/machine_test.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace kftest {

namespace fs = std::filesystem;

MachineTest::MachineTest() {
  config_.currentDirectory = "C:\\";
  // C: must be in config_ before the machine is built from it. machine_ is still null here, so
  // tempDrive skips applyDos, which would dereference it.
  tempDrive('C');
  machine_ = std::make_unique<platform::TestMachine>(config_);
  machine_->install();
  // ADD_FAILURE only records the failure and returns; the wait itself ends when waitForKeys finds
  // the buffer still empty and throws.
  machine_->keyboard().onEmpty = [this] {
    if (!keysMayRunOut_)
      ADD_FAILURE() << "the installer waits for a key and none is queued; screen:\n" << screenDump();
  };
}

MachineTest::~MachineTest() {
  machine_.reset();
  for (const fs::path& dir : tempDirs_) {
    std::error_code ignored;
    // A test may leave read-only files or directories behind; make everything removable first.
    for (auto it = fs::recursive_directory_iterator(dir, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // The error_code overload reports instead of throwing, since an exception leaving a destructor
    // would end the whole test program.
    fs::remove_all(dir, ignored);
  }
}

fs::path MachineTest::makeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "kftest-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so from here on pattern is the real path.
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  tempDirs_.push_back(pattern);
  return pattern;
}

// The reference points into config_.drives, so adding another drive may invalidate it.
platform::DriveMapping& MachineTest::mapping(char letter) {
  for (auto& drive : config_.drives)
    if (drive.letter == letter) return drive;
  config_.drives.push_back(platform::DriveMapping{});
  config_.drives.back().letter = letter;
  return config_.drives.back();
}

fs::path MachineTest::tempDrive(char letter) {
  platform::DriveMapping& drive = mapping(letter);
  if (drive.hostDirectories.empty()) {
    drive.hostDirectories.push_back(makeTempDir().string());
    if (machine_) applyDos();
  }
  return drive.hostDirectories.front();
}

fs::path MachineTest::addDiskette(char letter) {
  const fs::path dir = makeTempDir();
  mapping(letter).hostDirectories.push_back(dir.string());
  applyDos();
  return dir;
}

void MachineTest::applyDos() {
  machine_->reconfigureDos(config_);
}

void writeHostFile(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace kftest
