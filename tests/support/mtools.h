// Diskette images made and read back by Debian's mtools (mformat, mcopy, mmd, mattrib, mlabel, mdel,
// mdir), for the tests of the image reader and of the demo's images.
//
//   MtoolsImage disk(dir / "disk.img", {"-f", "1440"});   // a formatted, empty 1.44 MB diskette
//   disk.copyIn(hostFile, "::/SUB/FILE.TXT");              // mcopy, the host file's time kept
//   disk.run({"mattrib", "+r", "::/SUB/FILE.TXT"});        // any mtools command on the image
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mtools {

// Runs an mtools command (no "-i IMAGE": `runOn` adds it); its standard output. A command that fails
// fails the calling test with its standard error.
std::string run(const std::vector<std::string>& argv);
bool available();

class MtoolsImage {
 public:
  // mformat -C with `formatArguments` (for example {"-f", "360"} or {"-t", "80", "-h", "2", ...}).
  MtoolsImage(std::filesystem::path path, const std::vector<std::string>& formatArguments);
  // An image that is there already, to read.
  static MtoolsImage existing(std::filesystem::path path);
  const std::filesystem::path& path() const { return path_; }
  // `command` with "-i IMAGE" after its name.
  std::string run(std::vector<std::string> command) const;
  void copyIn(const std::filesystem::path& hostFile, const std::string& target) const;
  void makeDirectory(const std::string& target) const { run({"mmd", target}); }
  // The bytes of a file on the image, read back with mcopy.
  std::string readBack(const std::string& source) const;
  // What mdir says is free, in bytes.
  std::uint64_t bytesFree() const;

 private:
  explicit MtoolsImage(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace mtools
