// The virtual PC's text display: the 80 x 25 display buffer the installer writes cells into, the
// hardware cursor, one-line window scrolling (the video BIOS's scroll service) and the bell.
//
// The installer writes the buffer directly, as it did on the PC. Whoever shows the buffer (the terminal
// presenter, or nothing in tests) is told of bells and asked to present through `VideoListener`.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

enum class DisplayKind : std::uint16_t { Colour = 0, Monochrome = 1 };

class VideoListener {
 public:
  virtual ~VideoListener() = default;
  virtual void bell() = 0;
};

class Video {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int bufferSize = rows * columns * 2;

  explicit Video(DisplayKind kind = DisplayKind::Colour) : kind_(kind) {}

  // Cell (row, column) is buffer[(row * columns + column) * 2] (character, code page 437) and the byte
  // after it (attribute: bits 0-3 foreground, 4-6 background, 7 blink).
  std::array<std::uint8_t, bufferSize>& buffer() { return buffer_; }
  const std::array<std::uint8_t, bufferSize>& buffer() const { return buffer_; }
  std::uint8_t charAt(int row, int column) const { return buffer_[(row * columns + column) * 2]; }
  std::uint8_t attrAt(int row, int column) const { return buffer_[(row * columns + column) * 2 + 1]; }

  DisplayKind kind() const { return kind_; }
  void setKind(DisplayKind kind) { kind_ = kind; }

  // BIOS set cursor position. A position outside the screen (the installer parks it at row 80,
  // column 25) hides the cursor.
  void setCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const {
    return cursorRow_ >= 0 && cursorRow_ < rows && cursorColumn_ >= 0 && cursorColumn_ < columns;
  }

  // BIOS scroll window up (functions 06h/07h, one line): the inclusive rectangle moves by one row and
  // the freed row is filled with blanks of the given attribute.
  void scrollUp(int top, int left, int bottom, int right, std::uint8_t fillAttribute);
  void scrollDown(int top, int left, int bottom, int right, std::uint8_t fillAttribute);

  void bell();
  unsigned bellCount() const { return bellCount_; }

  void setListener(VideoListener* listener) { listener_ = listener; }

 private:
  std::array<std::uint8_t, bufferSize> buffer_{};
  DisplayKind kind_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  unsigned bellCount_ = 0;
  VideoListener* listener_ = nullptr;
};

}  // namespace platform
