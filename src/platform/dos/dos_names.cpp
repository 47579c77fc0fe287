/*
 * Moves names between the host's UTF-8 and DOS's code page 437, holds them to the 8.3 form, and
 * turns DOS paths into lists of components. A host name is decoded, looked up in the page's table
 * and normalized; the way back only encodes, so a normalized name gives the upper-case host
 * spelling. Path resolution puts each name in a path through the same normalization. Wildcard
 * patterns and names are compared in a fixed-width, padded form.
 */
#include "platform/dos/dos_names.h"

#include <cstdint>

namespace platform {

namespace {

// Unicode of code page 437's upper half, 80h to FFh.
constexpr char32_t cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Lower-case letters of the page that have a capital in it, and that capital.
struct CasePair {
  unsigned char lower;
  unsigned char upper;
};
constexpr CasePair casePairs[] = {
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a diaeresis
    {0x86, 0x8F},  // a ring
    {0x87, 0x80},  // c cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o diaeresis
    {0xA4, 0xA5},  // n tilde
};

// Characters DOS refuses in file names; control characters and the blank are refused as well.
constexpr std::string_view forbiddenNameChars = "\"*+,./:;<=>?[\\]|";

// The wildcard test comes first because both characters are also in the forbidden list. The dot is
// in that list too, which is what refuses a second dot in a name. FFh is the page's no-break
// space.
bool validNameChar(unsigned char c, bool allowWildcards) {
  if (allowWildcards && (c == '*' || c == '?')) return true;
  if (c <= 0x20 || c == 0x7F || c == 0xFF) return false;
  return forbiddenNameChars.find(static_cast<char>(c)) == std::string_view::npos;
}

bool validPart(std::string_view part, std::size_t maxLength, bool allowWildcards) {
  if (part.size() > maxLength) return false;
  for (char c : part) {
    if (!validNameChar(static_cast<unsigned char>(c), allowWildcards)) return false;
  }
  return true;
}

// Whatever follows a star is dropped: "AB*C" at width 8 becomes AB and six question marks. A
// shorter part is padded with blanks, which a valid name cannot contain.
void fillFcbPart(std::string_view part, char* out, std::size_t width) {
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    if (part[i] == '*') {
      for (; i < width; ++i) out[i] = '?';
      return;
    }
    out[i] = part[i];
  }
  for (; i < width; ++i) out[i] = ' ';
}

// One code point from UTF-8, advancing `i`; nothing on malformed input.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& i) {
  auto lead = static_cast<unsigned char>(text[i]);
  std::size_t extra = 0;
  char32_t cp = lead;
  if (lead >= 0x80) {
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
    } else {
      return std::nullopt;  // beyond the page's reach, or not UTF-8 at all
    }
    cp = lead & (extra == 1 ? 0x1F : 0x0F);
  }
  // The last continuation byte must lie inside the text, so that the loop below can index freely:
  // a two-byte character at 4 needs a size of at least 6.
  if (i + extra >= text.size() && extra > 0) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 96 91 goes from 2 to 96h to 2591h, a shade block of
    // the page.
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// Three bytes are enough, as every character in the table lies below 10000h. E9h becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Works on one byte of the page, so the length never changes. A letter without a capital in the
// page, such as 88h (e circumflex), stays as it is.
char dosUpper(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  for (const CasePair& pair : casePairs) {
    if (pair.lower == u) return static_cast<char>(pair.upper);
  }
  return c;
}

// Splits at the first dot, so "A.B.C" fails on the dot left in its extension, and ".X" on its
// empty base. An empty extension loses its dot: "NAME." comes back as "NAME".
std::optional<std::string> normalizeDosName(std::string_view name, bool allowWildcards) {
  std::string upper;
  upper.reserve(name.size());
  for (char c : name) upper += dosUpper(c);
  std::size_t dot = upper.find('.');
  std::string_view base = std::string_view(upper).substr(0, dot);
  std::string_view extension =
      dot == std::string::npos ? std::string_view() : std::string_view(upper).substr(dot + 1);
  if (base.empty() || !validPart(base, 8, allowWildcards) || !validPart(extension, 3, allowWildcards)) {
    return std::nullopt;
  }
  if (extension.empty()) return std::string(base);
  return upper;
}

// "*.TDF" becomes eight question marks and TDF; "X.OLN" becomes X, seven blanks and OLN.
FcbName toFcbName(std::string_view normalizedName) {
  FcbName fcb{};
  std::size_t dot = normalizedName.find('.');
  fillFcbPart(normalizedName.substr(0, dot), fcb.data(), 8);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : normalizedName.substr(dot + 1);
  fillFcbPart(extension, fcb.data() + 8, 3);
  return fcb;
}

// A question mark also matches padding, so "A?" finds "A". A pattern without an extension has
// blanks there and matches only names without one: "*" does not find "X.OLN".
bool fcbMatches(const FcbName& pattern, const FcbName& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::optional<std::string> dosNameFromHost(std::string_view hostName) {
  std::string cp437;
  for (std::size_t i = 0; i < hostName.size();) {
    std::optional<char32_t> cp = decodeUtf8(hostName, i);
    if (!cp) return std::nullopt;
    if (*cp < 0x80) {
      cp437 += static_cast<char>(*cp);
      continue;
    }
    bool found = false;
    // The table index gives the byte: e acute is entry 2, so 82h, which normalizing then raises to
    // 90h. A character outside the page rejects the whole name.
    for (std::size_t k = 0; k < 128; ++k) {
      if (cp437High[k] == *cp) {
        cp437 += static_cast<char>(0x80 + k);
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  // "NAME." is not a host name DOS could have made; keep such entries out of sight.
  if (!cp437.empty() && cp437.back() == '.') return std::nullopt;
  return normalizeDosName(cp437);
}

std::string hostNameFromDos(std::string_view dosName) {
  std::string out;
  for (char c : dosName) {
    auto u = static_cast<unsigned char>(c);
    appendUtf8(out, u < 0x80 ? char32_t{u} : cp437High[u - 0x80]);
  }
  return out;
}

// "B:X" gives 1 and "X", which is still relative to that drive's own directory. A colon after
// anything but a letter gives -1.
int splitDrive(std::string_view path, int currentDrive, std::string_view& rest) {
  if (path.size() >= 2 && path[1] == ':') {
    rest = path.substr(2);
    char letter = dosUpper(path[0]);
    if (letter < 'A' || letter > 'Z') return -1;
    return letter - 'A';
  }
  rest = path;
  return currentDrive;
}

PathError resolveDosPath(std::string_view rest, const std::vector<std::string>& currentDirectory,
                         bool allowWildcards, std::vector<std::string>& components, bool& hasFinal) {
  auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  components.clear();
  hasFinal = false;
  // With FONTS as the current directory, "..\Y" starts from FONTS, drops it and ends as Y alone. A
  // lone separator skips the loop and leaves the root: no components and no final name.
  if (rest.empty() || !isSeparator(rest.front())) components = currentDirectory;
  std::size_t start = rest.empty() || !isSeparator(rest.front()) ? 0 : 1;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(start, end - start);
    // One trailing separator is accepted: "FONTS\" ends the loop here, but FONTS does not count as
    // a final name.
    bool last = end >= rest.size() || end + 1 >= rest.size();
    bool isFinalName = end >= rest.size();
    hasFinal = false;
    if (part.empty()) return PathError::pathNotFound;  // "A:\\X" or a doubled backslash
    if (part == ".") {
    } else if (part == "..") {
      // At the root there is nothing to drop, so a path cannot climb above its drive.
      if (!components.empty()) components.pop_back();
    } else {
      // Wildcards are allowed only in a name that ends the path. An invalid name there means file
      // not found; earlier, or before a trailing separator, path not found.
      std::optional<std::string> name = normalizeDosName(part, allowWildcards && isFinalName);
      if (!name) return isFinalName ? PathError::fileNotFound : PathError::pathNotFound;
      components.push_back(*name);
      hasFinal = isFinalName;
    }
    if (last) break;
    start = end + 1;
  }
  return PathError::none;
}

// There is no leading backslash, and the root gives an empty string.
std::string joinDosPath(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& c : components) {
    if (!out.empty()) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace platform
