// Directory searches and the creation of a directory path, under the guard.
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "dosfile/guard.h"
#include "dosfile/guarded.h"
#include "screen/state.h"

namespace dosfile {

using detail::reportError;
using detail::runGuarded;

namespace {

// Ordinary and read-only files only: no hidden or system files, no directories.
constexpr std::uint8_t plainFiles = 0;

// One directory search. A failed search call simply ends it; false when the user gave up.
class Search {
 public:
  explicit Search(const char* pattern) : pattern_(pattern) {}

  bool next(bool& found) {
    platform::DosResult result;
    const bool first = !started_;
    if (!runGuarded([&] {
          result = first ? platform::dos().findFirst(pattern_, plainFiles, data_)
                         : platform::dos().findNext(data_);
        }))
      return false;
    started_ = true;
    found = result.ok();
    return true;
  }
  const char* name() const { return data_.name; }

 private:
  const char* pattern_;
  platform::FindData data_;
  bool started_ = false;
};

class ArgumentScope {
 public:
  explicit ArgumentScope(const char* text) { screen::setMessageArgument(text); }
  ~ArgumentScope() { screen::setMessageArgument(nullptr); }
  ArgumentScope(const ArgumentScope&) = delete;
  ArgumentScope& operator=(const ArgumentScope&) = delete;
};

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Makes sure the directory `working` exists, creating it when it does not.
FileStatus ensureDirectory(const std::string& working) {
  auto& dos = platform::dos();
  std::uint8_t attributes = 0;
  platform::DosResult found;
  if (!runGuarded([&] { found = dos.getAttributes(working, attributes); })) return StatusAbort;
  if (found.ok()) {
    if (attributes & platform::fileAttributes::directory) return 0;
    return reportError(messages::fileInTheWay);
  }
  platform::DosResult made;
  if (!runGuarded([&] { made = dos.makeDirectory(working); })) return StatusAbort;
  return made.ok() ? 0 : reportError(messages::cannotCreateDirectory);
}

}  // namespace

FileStatus countMatches(const char* pattern) {
  Search search(pattern);
  int count = 0;
  for (;;) {
    bool found = false;
    if (!search.next(found)) return StatusAbort;
    if (!found) break;
    // A host directory may hold more names than the status can count; the callers keep fewer anyway.
    if (count < std::numeric_limits<FileStatus>::max()) ++count;
  }
  return static_cast<FileStatus>(count);
}

FileStatus listMatches(const char* pattern, char (*names)[13], int limit) {
  Search search(pattern);
  int stored = 0;
  // The first match is looked for even when nothing may be stored, so a failing drive still shows.
  for (bool first = true; first || stored < limit; first = false) {
    bool found = false;
    if (!search.next(found)) return StatusAbort;
    if (!found || stored >= limit) break;
    const std::size_t length = std::min<std::size_t>(std::strlen(search.name()), 12);
    std::memcpy(names[stored], search.name(), length);
    names[stored][length] = '\0';
    ++stored;
  }
  return static_cast<FileStatus>(stored);
}

FileStatus makeDirectoryPath(const char* path) {
  ArgumentScope argument(path);
  std::string_view rest(path);
  std::string working;
  if (rest.size() >= 2 && rest[1] == ':') {
    working.push_back(rest[0]);
    working.push_back(':');
    rest.remove_prefix(2);
  }
  // Each level in turn: its separator (a leading one included) and its name, then make sure it exists.
  std::size_t at = 0;
  while (at < rest.size()) {
    const std::size_t separators = at;
    while (at < rest.size() && isSeparator(rest[at])) ++at;
    const std::size_t nameStart = at;
    while (at < rest.size() && !isSeparator(rest[at])) ++at;
    if (nameStart == at) break;  // only separators left: nothing more to make
    if (separators < nameStart) working += rest[separators];
    working.append(rest.substr(nameStart, at - nameStart));
    const FileStatus status = ensureDirectory(working);
    if (status < 0) return status;
  }
  return 0;
}

}  // namespace dosfile
