#include "platform/diagnostic_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

// By plain reads, like the key script: no C++ stream in the program means none of the C++ locale's
// code and tables in it, and fewer pages for every run to map and relocate.
bool readWholeFile(const std::string& path, std::vector<char>& bytes, std::string& error) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    error = "cannot read " + path + ": it is a directory";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  char block[16384];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) bytes.insert(bytes.end(), block, block + got);
  const int readError = got < 0 ? errno : 0;
  ::close(fd);
  if (readError) {
    error = "cannot read " + path + ": " + std::strerror(readError);
    return false;
  }
  return true;
}

}  // namespace platform
