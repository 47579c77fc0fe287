// The script line printer and the measuring of text blocks.
#include <cstring>
#include <memory>
#include <new>

#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace screen {

namespace {

constexpr std::uint8_t colourMark = 0x7F;
constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char blockEnd = '}';
constexpr int expandLimit = 2000;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The colour index a DEL + two digits selects, or -1 when the bytes are ordinary characters.
int colourChange(const char* p) {
  if (static_cast<std::uint8_t>(p[0]) != colourMark || !isDigit(p[1]) || !isDigit(p[2])) return -1;
  const int value = (p[1] - '0') * 10 + (p[2] - '0');
  // DEL and "31" select colour 31, while DEL and "32" are printed as three ordinary characters.
  return value < 32 ? value : -1;
}

bool isArgumentMark(const char* p) {
  return p[0] == '~' && p[1] == '~';
}

}  // namespace

// Accepts a pointer at the line feed itself or anywhere in a line before its carriage return; the
// 2 skips the CR and LF pair.
const char* nextTextLine(const char* line) {
  if (*line == lineFeed) return line + 1;
  while (*line != carriageReturn) ++line;
  return line + 2;
}

// Width 0 stands for the full screen width and a negative one prints nothing. Only printed
// characters count towards the width and the result, not colour markup.
int printLine(const char* text, char terminator, int width) {
  if (width == 0) width = screenState.columns;
  if (width < 0) return 0;
  std::unique_ptr<std::uint8_t[]> run(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) + 128]);
  if (!run) outOfMemory();

  int printed = 0;
  int pending = 0;
  const char* p = text;
  const char* resume = nullptr;  // where the script text goes on after the argument
  const char* const argument = messageArgument();
  while (printed < width) {
    if (*p == terminator) break;
    if (resume) {
      // The argument is data, printed as it stands: no markup and no nested "~~" inside it.
      if (*p == '\0') {
        p = resume;
        resume = nullptr;
        continue;
      }
    } else if (const int colour = colourChange(p); colour >= 0) {
      // writeCells gives a whole run the current colour, so text collected so far must go out
      // before the colour changes.
      writeCells(run.get(), pending);
      pending = 0;
      setColour(static_cast<ColourIndex>(colour));
      p += 3;
      continue;
    } else if (argument && isArgumentMark(p)) {
      // Reading switches to the argument, and its NUL brings p back to this spot behind the
      // tildes. Without an argument the tildes are printed as they are.
      resume = p + 2;
      p = argument;
      continue;
    }
    run[pending++] = static_cast<std::uint8_t>(*p++);
    ++printed;
  }
  writeCells(run.get(), pending);
  return printed;
}

void printBlock(const char* text, int top, int column, int lines, int width) {
  const char* end = text;
  while (*end != blockEnd) ++end;
  for (int k = 0; k < lines && text < end; ++k) {
    const char* stop = text;
    while (stop < end && *stop != carriageReturn) ++stop;
    moveTo(top + k, column);
    // The line's own stop character is the terminator, so a last line ending at "}" without a
    // carriage return also prints.
    printLine(text, *stop, width);
    if (stop == end) break;
    text = nextTextLine(text);
  }
}

// Colour markup takes no room: DEL, "05" and "Hi" measure 2.
int visibleLength(const char* text, char terminator) {
  int length = 0;
  for (const char* p = text; *p != terminator;) {
    if (colourChange(p) >= 0) {
      p += 3;
    } else {
      ++length;
      ++p;
    }
  }
  return length;
}

BlockSize measureBlock(const char* block) {
  BlockSize size;
  int current = 0;
  for (const char* p = block; *p != blockEnd; ++p) {
    if (*p == carriageReturn) {
      // Lines are counted at their carriage returns; text between the last one and "}" adds no
      // line.
      ++size.lines;
      current = 0;
    } else if (++current > size.width) {
      size.width = current;
    }
  }
  return size;
}

// Returns a NUL-terminated copy that the caller must release with delete[], or null when memory
// runs out. Only the first "~~" is replaced, and a null argument simply removes it.
char* expandArgument(const char* block) {
  int length = 0;
  while (block[length] != blockEnd) {
    if (++length >= expandLimit) scriptCorrupted();
  }
  const char* argument = messageArgument();
  if (!argument) argument = "";
  const std::size_t argumentLength = std::strlen(argument);
  // The 2 extra bytes hold the "}" and the NUL.
  char* copy = new (std::nothrow) char[static_cast<std::size_t>(length) + argumentLength + 2];
  if (!copy) return nullptr;

  char* out = copy;
  const char* p = block;
  const char* end = block + length;
  while (p < end && !isArgumentMark(p)) *out++ = *p++;
  if (p < end) {
    std::memcpy(out, argument, argumentLength);
    out += argumentLength;
    // Further tildes directly behind the mark go too: "Insert ~~~ now}" with the argument "DISK"
    // becomes "Insert DISK now}".
    p += 2;
    while (p < end && *p == '~') ++p;
  }
  while (p <= end) *out++ = *p++;  // the rest, "}" included
  *out = '\0';
  return copy;
}

}  // namespace screen
