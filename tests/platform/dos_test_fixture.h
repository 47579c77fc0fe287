// A virtual DOS over fresh temporary directories, for the DOS and stream tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/dos/virtual_dos.h"

namespace dostest {

namespace fs = std::filesystem;

inline fs::path makeTempDirectory() {
  std::string pattern = (fs::temp_directory_path() / "kfdos-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void makeReadOnly(const fs::path& path) {
  ::chmod(path.c_str(), 0444);
}

// Records what the critical-error handler was handed, then unwinds as the installer's guard does.
struct DeviceErrorThrown {
  platform::CriticalError error;
};

// Runs `call`, expecting the handler to unwind from it with a device error (see throwOnDeviceError).
inline std::optional<platform::CriticalError> deviceErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const DeviceErrorThrown& thrown) {
    return thrown.error;
  }
  return std::nullopt;
}

// File content that no two files share by chance, the same for the same seed.
inline std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class DosTest : public ::testing::Test {
 protected:
  DosTest() : c_(makeTempDirectory()) { config_.drives.push_back({'C', {c_.string()}, false, false, {}}); }
  ~DosTest() override {
    dos_.reset();
    for (const fs::path& dir : temps_) removeAll(dir);
    removeAll(c_);
  }

  // Drive C:'s host directory.
  const fs::path& c() const { return c_; }
  // A fresh temporary directory, removed with the fixture.
  fs::path temp() {
    temps_.push_back(makeTempDirectory());
    return temps_.back();
  }
  platform::DosConfig& config() { return config_; }
  // The virtual DOS, built from the configuration on first use.
  platform::VirtualDos& dos() {
    if (!dos_) dos_ = platform::makeVirtualDos(config_);
    return *dos_;
  }
  void rebuild() { dos_.reset(); }

  // Installs a handler that records the error and throws, as the installer's guard does.
  void throwOnDeviceError() {
    dos().setCriticalErrorHandler([](const platform::CriticalError& e) { throw DeviceErrorThrown{e}; });
  }

 private:
  static void removeAll(const fs::path& dir) {
    std::error_code ignored;
    // Read-only test files and directories must not keep the cleanup from working.
    for (auto it = fs::recursive_directory_iterator(dir, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(dir, ignored);
  }

  fs::path c_;
  std::vector<fs::path> temps_;
  platform::DosConfig config_;
  std::unique_ptr<platform::VirtualDos> dos_;
};

}  // namespace dostest
