#include "install/drawing_comment.h"

#include <algorithm>
#include <cstring>

namespace install {

namespace {

constexpr std::string_view opening = "{\r\n";
constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view closing = "\r\n}\r\n";

bool isDelimiter(char c) {
  return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n';
}

// Appends to the slot up to a limit and never past it.
class SlotWriter {
 public:
  SlotWriter(char* slot, std::size_t limit) : slot_(slot), limit_(limit) {}
  bool fits(std::size_t count) const { return used_ + count <= limit_; }
  void put(std::string_view text) {
    const std::size_t count = std::min(text.size(), limit_ - used_);
    std::memcpy(slot_ + used_, text.data(), count);
    used_ += count;
  }
  void setLimit(std::size_t limit) { limit_ = std::max(limit, used_); }

 private:
  char* slot_;
  std::size_t limit_;
  std::size_t used_ = 0;
};

}  // namespace

void formatComment(std::string_view text, char* slot, std::size_t slotSize, int width) {
  if (slotSize == 0) return;
  std::memset(slot, 0, slotSize);
  text = text.substr(0, text.find('\0'));
  // The closing lines and the NUL are held back from the start, so they always fit.
  const std::size_t reserved = closing.size() + 1;
  SlotWriter out(slot, slotSize > reserved ? slotSize - reserved : 0);
  out.put(opening);

  // The text reads as if a blank followed it, so its last word is delimited like the others.
  const std::size_t end = text.size() + 1;
  const auto at = [&text](std::size_t i) { return i < text.size() ? text[i] : ' '; };
  int words = 0;
  int lineLength = 0;
  std::size_t position = 0;
  while (position < end) {
    std::size_t delimiter = position;
    while (delimiter < end && !isDelimiter(at(delimiter))) ++delimiter;
    if (delimiter == end) break;
    const std::size_t wordEnd = at(delimiter) == ',' ? delimiter + 1 : delimiter;
    std::string_view word = text.substr(std::min(position, text.size()), wordEnd - position);
    if (!word.empty()) {
      const bool newLine = static_cast<int>(word.size()) + lineLength > width;
      // A word too long for a line is cut only where it starts one; elsewhere it moves down whole.
      const bool cut = newLine && lineLength == 0;
      if (cut) word = word.substr(0, static_cast<std::size_t>(std::max(width, 0)));
      const std::size_t blank = !newLine && lineLength > 0 ? 1 : 0;
      if (!out.fits((newLine ? lineEnd.size() : 0) + blank + word.size())) break;
      ++words;
      if (cut) {
        out.put(word);
        out.put(lineEnd);
        lineLength = 0;
      } else {
        if (newLine) {
          out.put(lineEnd);
          lineLength = 0;
        }
        if (lineLength > 0) {
          out.put(" ");
          ++lineLength;
        }
        out.put(word);
        lineLength += static_cast<int>(word.size());
      }
    }
    position = wordEnd;
    while (position < end && isDelimiter(at(position))) ++position;
  }
  if (words == 0) out.put(noCommentText);
  out.setLimit(slotSize - 1);
  out.put(closing);
}

}  // namespace install
