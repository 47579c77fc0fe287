/*
 * Answers questions about drives, directories and files by calling DOS directly. Two pieces of
 * state outlast a call: the recorded start directory and the name last found by findOnPath.
 * resetFileServices clears both and resets the guard too.
 */
#include "dosfile/drives.h"

#include <cstring>
#include <string>
#include <string_view>

#include "dosfile/guard.h"
#include "dosfile/guarded.h"
#include "platform/machine.h"

namespace dosfile {

char startDirectory[67] = {};

namespace {

// The candidate path of the search fits a 70-byte buffer: 69 characters and the NUL.
constexpr std::size_t candidateLimit = 69;

// Owns the text behind the pointer findOnPath returns, so another successful search or a reset
// makes the earlier pointer unusable.
std::string foundName;

// Tests by really opening the file, so one that exists but cannot be opened counts as absent. The
// handle is given back at once.
bool opensForReading(const std::string& name) {
  auto& dos = platform::dos();
  platform::FileHandle handle = 0;
  if (!dos.open(name, platform::OpenAccess::read, handle).ok()) return false;
  dos.close(handle);
  return true;
}

const char* found(std::string name) {
  foundName = std::move(name);
  return foundName.c_str();
}

}  // namespace

// Both checks come before the first write, so a failure leaves the earlier contents alone. With 67
// bytes, the directory may have at most 63 characters beside "X:\" and the NUL.
bool recordStartDirectory() {
  auto& dos = platform::dos();
  const std::uint8_t drive = dos.currentDrive();
  std::string directory;
  if (!dos.currentDirectory(0, directory).ok()) return false;
  // "X:\" and the directory must fit; a cut path would name some other directory.
  if (directory.size() + 3 >= sizeof startDirectory) return false;
  startDirectory[0] = static_cast<char>('A' + drive);
  startDirectory[1] = ':';
  startDirectory[2] = '\\';
  std::memcpy(startDirectory + 3, directory.c_str(), directory.size() + 1);
  return true;
}

char checkDrive(char letter) {
  // Clearing bit 0x20 turns 'c' into 'C'; whatever is then outside A to Z is refused.
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z') return 0;
  auto& dos = platform::dos();
  const auto number = static_cast<std::uint8_t>(upper - 'A');
  bool remote = false;
  // This call counts drives from 1, as 0 means the current one, while selectDrive counts from 0:
  // 'C' is 3 here and 2 there.
  const platform::DosResult asked = dos.ioctlIsRemote(static_cast<std::uint8_t>(number + 1), remote);
  if (asked.ok()) return upper;
  if (asked.error == platform::dosErrors::invalidDrive) return 0;
  // An older DOS without the IOCTL: a drive exists when DOS lets us select it.
  const std::uint8_t current = dos.currentDrive();
  // Selecting reports nothing, so the current drive is read back to see whether it took, and the
  // former drive is then restored.
  dos.selectDrive(number);
  const bool selected = dos.currentDrive() == number;
  dos.selectDrive(current);
  return selected ? upper : 0;
}

const char* findOnPath(const char* name) {
  const std::string_view wanted(name);
  if (opensForReading(std::string(wanted))) return found(std::string(wanted));
  // A name with a drive or directory is not searched for. It is returned although it did not open,
  // so a non-null result does not prove the file is there.
  if ((wanted.size() >= 2 && wanted[1] == ':') || wanted.find_first_of("/\\") != std::string_view::npos)
    return found(std::string(wanted));

  std::string_view value;
  bool hasPath = false;
  for (const std::string& entry : platform::dos().environment()) {
    if (entry.compare(0, 5, "PATH=") == 0) {
      value = std::string_view(entry).substr(5);
      hasPath = true;
      break;
    }
  }
  if (!hasPath || value.empty()) return nullptr;

  for (;;) {
    const std::size_t end = value.find(';');
    const std::string_view element = value.substr(0, end);
    std::string candidate(element);
    // "C:\DOS" becomes "C:\DOS\" before the name is added; an empty element becomes "\", the
    // current drive's root.
    if (candidate.empty() || candidate.back() != '\\') candidate += '\\';
    candidate.append(wanted);
    // A candidate over the limit is passed over and the search goes on with the next element.
    if (candidate.size() <= candidateLimit && opensForReading(candidate)) return found(std::move(candidate));
    if (end == std::string_view::npos) return nullptr;
    value.remove_prefix(end + 1);
  }
}

// Returns -1 when nothing matches, which keeps a missing file apart from an empty one of size 0.
std::int32_t fileSizeByName(const char* path, std::uint8_t attributes) {
  platform::FindData data;
  if (!platform::dos().findFirst(path, attributes, data).ok()) return -1;
  return static_cast<std::int32_t>(data.size);
}

namespace detail {

void resetDrives() {
  std::memset(startDirectory, 0, sizeof startDirectory);
  foundName.clear();
}

}  // namespace detail

void resetFileServices() {
  detail::resetGuard();
  detail::resetDrives();
}

}  // namespace dosfile
