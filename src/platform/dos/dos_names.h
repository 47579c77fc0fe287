// DOS file names and paths: 8.3 names in code page 437, upper case, the FCB form that wildcard searches
// compare, and the translation between DOS names and the host's UTF-8 names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS's upper case of a code page 437 byte (the accented letters that have a capital in the page).
char dosUpper(char c);

// The name in upper case if it is a valid 8.3 name ("NAME.EXT", "NAME", "NAME."), else nothing. A
// trailing dot is dropped. With `allowWildcards`, "*" and "?" are accepted as name characters.
std::optional<std::string> normalizeDosName(std::string_view name, bool allowWildcards = false);

// The 11-byte blank-padded form DOS compares in searches: "*" fills the rest of its part with "?".
using FcbName = std::array<char, 11>;
FcbName toFcbName(std::string_view normalizedName);
// "?" matches any byte, the blank padding included, so "FILE?.TXT" finds "FILE.TXT".
bool fcbMatches(const FcbName& pattern, const FcbName& name);

// Host name (UTF-8) to a DOS name: nothing unless every character exists in code page 437 and the
// result is a valid 8.3 name.
std::optional<std::string> dosNameFromHost(std::string_view hostName);
// DOS name (code page 437) to the host's UTF-8.
std::string hostNameFromDos(std::string_view dosName);

// The drive a DOS path names (0 = A:) and, in `rest`, the path after "X:"; `currentDrive` when the
// path has no drive; -1 when the text before ":" is not a drive letter.
int splitDrive(std::string_view path, int currentDrive, std::string_view& rest);

enum class PathError { none, pathNotFound, fileNotFound };

// Resolves the part of a path after its drive against that drive's current directory, into
// components below the drive's root. "." and ".." are applied and ".." never climbs above the root.
// An invalid directory component gives `pathNotFound`, an invalid last component `fileNotFound`;
// wildcards are allowed only in the last component and only with `allowWildcards`. `hasFinal` is false
// when the path ends in a backslash or names a directory by "." or "..".
PathError resolveDosPath(std::string_view rest, const std::vector<std::string>& currentDirectory,
                         bool allowWildcards, std::vector<std::string>& components, bool& hasFinal);

// The components joined with backslashes ("FONTS\SUB"); the root is "".
std::string joinDosPath(const std::vector<std::string>& components);

}  // namespace platform
