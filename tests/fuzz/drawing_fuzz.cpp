// Drawing files from outside: the header check, the comment as the list shows it, and the conversion
// of the tables, on a copy in memory. Traps when a result breaks what the installer relies on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "install/drawing_comment.h"
#include "install/drawing_file.h"

namespace {

using install::FontConversion;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

int converter(int identifier) {
  return identifier % 3 == 0 ? 0 : identifier ^ 0x5A5A;
}

// An exact-size heap slot, so the sanitizer sees any byte written past it.
void checkFormatted(std::string_view text) {
  std::vector<char> slot(install::commentSlotSize);
  install::formatComment(text, slot.data(), slot.size(), install::commentWidth);
  const std::size_t length = strnlen(slot.data(), slot.size());
  require(length < slot.size());
  const std::string_view block(slot.data(), length);
  require(block.substr(0, 3) == "{\r\n");
  require(block.size() >= 8 && block.substr(block.size() - 5) == "\r\n}\r\n");
}

void checkComment(std::vector<std::uint8_t> bytes) {
  install::MemoryDrawingFile file(bytes);
  char text[install::commentBufferSize];
  const install::CommentRead comment = install::readDrawingComment(file, text);
  require(comment.textLength >= 0 && comment.textLength < install::commentBufferSize);
  require(text[comment.textLength] == '\0');
  checkFormatted(std::string_view(text, static_cast<std::size_t>(comment.textLength)));
}

void checkConversion(const std::vector<std::uint8_t>& original) {
  std::vector<std::uint8_t> bytes = original;
  install::MemoryDrawingFile file(bytes);
  const FontConversion result = install::convertDrawingTables(file, converter);
  require(bytes.size() == original.size());
  if (result != FontConversion::done || bytes == original) return;
  // Only the typeface table's 16 bytes and the mark at offset 14 may change.
  std::size_t first = 0;
  while (first < bytes.size() && (bytes[first] == original[first] || first == 14 || first == 15)) ++first;
  std::size_t last = bytes.size();
  while (last > first && (bytes[last - 1] == original[last - 1] || last - 1 == 14 || last - 1 == 15)) --last;
  require(last - first <= 16);
  require(bytes[14] == 4 && bytes[15] == 0);
  std::vector<std::uint8_t> before = original;
  install::MemoryDrawingFile originalFile(before);
  install::MemoryDrawingFile convertedFile(bytes);
  // Unless the table itself lies over the header, a kind-3 drawing's copy reads as kind 4.
  if (first > 13 && install::checkDrawingHeader(originalFile) == 3) {
    require(install::checkDrawingHeader(convertedFile) == 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::vector<std::uint8_t> header = bytes;
  install::MemoryDrawingFile file(header);
  const int kind = install::checkDrawingHeader(file);
  require(kind >= -1 && kind <= 4);
  checkComment(bytes);
  checkConversion(bytes);
  checkFormatted(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
