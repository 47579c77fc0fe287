// The diskettes of the removable drives, and the --fault option.
#include <charconv>
#include <filesystem>

#include "platform/cp437.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/fat_image.h"
#include "platform/dos/image_calls.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

namespace {

// Accepts either case and gives null for letters other than A and B, for an unmapped letter and
// for a drive that is not removable. Callers turn that null into 0 or into doing nothing, so a
// fixed disk can't be swapped or ejected through these methods.
Drive* removableDrive(VirtualDos::State& state, char letter) {
  char upper = dosUpper(letter);
  if (upper != 'A' && upper != 'B') return nullptr;
  Drive* d = state.drive(upper - 'A');
  return d && d->removable ? d : nullptr;
}

// True only if the whole text is one number that fits: "", "-1", "12x" and an overflowing value
// all fail. On "12x" the 12 has already been stored, so use `value` only after true.
bool parseNumber(std::string_view text, unsigned long& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The parts are views into `text`, which must outlive them. Empty fields are kept: "a::b" gives
// three parts and "" gives one empty part, so the caller can count fields reliably.
std::vector<std::string_view> splitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = text.find(':', start);
    parts.push_back(
        text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

// Names shown on the terminal's status line and in its title: no control characters (a label or a host
// name could otherwise carry terminal commands), and short enough to leave room for the rest.
constexpr std::size_t longestName = 20;

std::string shownName(std::u32string name) {
  // Counted in code points, before encoding, so a cut never splits a UTF-8 sequence. A name of 21
  // keeps its first 19 and gains '~', which makes exactly 20.
  if (name.size() > longestName) {
    name.resize(longestName - 1);
    name += U'~';
  }
  std::string out;
  for (char32_t c : name) appendUtf8(out, (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? U'?' : c);
  return out;
}

// An image's volume label (code page 437), else the file name of the directory or image.
std::string diskName(const Drive& d) {
  std::u32string name;
  if (d.image)
    for (char c : d.image->volumeLabel()) name += cp437ToUnicode(static_cast<std::uint8_t>(c));
  if (name.empty()) {
    // Needs a disk in the drive: with `inserted` at 0 the index would wrap far past the list.
    // statusText tests for that before calling.
    const std::string file = std::filesystem::path(d.disks[static_cast<std::size_t>(d.inserted - 1)]).filename();
    for (std::string_view rest = file; !rest.empty();) {
      char32_t c = 0;
      const int length = decodeUtf8(rest, c);
      if (length <= 0) {
        c = U'?';  // not UTF-8: shown, not guessed at
      }
      name += c;
      // An undecodable byte is skipped singly; removing nothing would loop forever.
      rest.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
    }
  }
  return shownName(std::move(name));
}

}  // namespace

int VirtualDos::diskCount(char drive) const {
  const Drive* d = removableDrive(*state_, drive);
  return d ? static_cast<int>(d->disks.size()) : 0;
}

int VirtualDos::insertedDisk(char drive) const {
  const Drive* d = removableDrive(*state_, drive);
  return d ? d->inserted : 0;
}

// A number outside 1 to the list's size leaves the drive as it was, with its present disk still
// inserted.
void VirtualDos::insertDisk(char drive, int disk) {
  Drive* d = removableDrive(*state_, drive);
  if (!d || disk < 1 || disk > static_cast<int>(d->disks.size())) return;
  d->inserted = disk;
  d->lastInserted = disk;
  insertImage(*d);
}

// `lastInserted` is kept so that toggleEject can bring the same disk back. The image is dropped
// because volumeLabel looks only at `image` and would otherwise still name the ejected disk.
void VirtualDos::ejectDisk(char drive) {
  if (Drive* d = removableDrive(*state_, drive)) {
    d->inserted = 0;
    d->image.reset();
  }
}

void VirtualDos::nextDisk(char drive) {
  Drive* d = removableDrive(*state_, drive);
  if (!d || d->disks.empty()) return;
  // `inserted` is 1-based, so the remainder is taken before adding 1: with three disks, 2 gives 3
  // and 3 gives 1. A lone disk is inserted again.
  insertDisk(drive, d->inserted == 0 ? 1 : d->inserted % static_cast<int>(d->disks.size()) + 1);
}

void VirtualDos::toggleEject(char drive) {
  Drive* d = removableDrive(*state_, drive);
  if (!d) return;
  if (d->inserted != 0) {
    ejectDisk(drive);
  } else {
    // With no earlier disk to return to, disk 1 goes in.
    insertDisk(drive, d->lastInserted > 0 ? d->lastInserted : 1);
  }
}

// Looks the drive up directly instead of through removableDrive, so a fixed drive mapped to an
// image has a label too. A drive without an image gives "".
std::string VirtualDos::volumeLabel(char drive) const {
  const Drive* d = state_->drive(dosUpper(drive) - 'A');
  return d && d->image ? d->image->volumeLabel() : std::string();
}

std::string VirtualDos::statusText() const {
  std::string text;
  for (char letter : {'A', 'B'}) {
    const Drive* d = removableDrive(*state_, letter);
    if (!d) continue;
    if (!text.empty()) text += "  ";
    text += letter;
    text += ": ";
    if (d->inserted == 0) {
      text += "empty";
    } else {
      text += diskName(*d) + " (" + std::to_string(d->inserted) + "/" + std::to_string(d->disks.size()) + ")";
    }
  }
  return text;
}

// Builds the result in `parsed` and copies it out at the end, so a refused option leaves `fault`
// untouched. "read:3:device:11" gives kind "read", nth 3, a device error and code 11.
bool parseFaultOption(std::string_view text, InjectedFault& fault, std::string& error) {
  std::vector<std::string_view> parts = splitColons(text);
  if (parts.size() < 3 || parts.size() > 4) {
    error = "--fault wants KIND:N:TYPE[:CODE], for example read:3:device:11";
    return false;
  }
  InjectedFault parsed;
  bool known = false;
  for (std::string_view kind : faultKinds) known = known || kind == parts[0];
  if (!known) {
    error = "--fault: unknown operation kind \"" + std::string(parts[0]) + "\"";
    return false;
  }
  parsed.kind = std::string(parts[0]);
  unsigned long nth = 0;
  // The upper bound also keeps the cast to unsigned below from losing digits.
  if (!parseNumber(parts[1], nth) || nth < 1 || nth > 1000000000) {
    error = "--fault: N must be a number from 1, not \"" + std::string(parts[1]) + "\"";
    return false;
  }
  parsed.nth = static_cast<unsigned>(nth);
  std::string_view type = parts[2];
  unsigned long code = 0;
  bool hasCode = parts.size() == 4;
  // Checked before the casts to 16 bits, where 65541 would otherwise pass as 5. A trailing colon,
  // as in "write:2:full:", counts as an empty CODE and is refused.
  if (hasCode && (!parseNumber(parts[3], code) || code > 65535)) {
    error = "--fault: CODE must be a number, not \"" + std::string(parts[3]) + "\"";
    return false;
  }
  if (type == "device") {
    parsed.deviceError = true;
    parsed.code = hasCode ? static_cast<std::uint16_t>(code) : deviceErrors::generalFailure;
    if (parsed.code > deviceErrors::highest) {
      error = "--fault: a device error code is 0 to 12";
      return false;
    }
  } else if (type == "dos") {
    if (!hasCode || code == 0) {
      error = "--fault: a dos fault needs its DOS error number, for example open:1:dos:5";
      return false;
    }
    parsed.deviceError = false;
    parsed.code = static_cast<std::uint16_t>(code);
  } else if (type == "full") {
    // Only a write can come back short; on any other call the fault would pass unnoticed.
    if (parsed.kind != "write") {
      error = "--fault: a full disk is a fault of a write, for example write:2:full";
      return false;
    }
    parsed.diskFull = true;
    parsed.deviceError = false;
    // Without CODE this is 0, so "write:2:full" lets no bytes through, while "write:2:full:100"
    // allows up to 100.
    parsed.code = static_cast<std::uint16_t>(code);
  } else {
    error = "--fault: TYPE is device, dos or full, not \"" + std::string(type) + "\"";
    return false;
  }
  fault = parsed;
  return true;
}

}  // namespace platform
