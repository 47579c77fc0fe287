// The virtual PC's keyboard BIOS: a keystroke buffer with the three services the installer uses
// (read a keystroke, is one waiting, shift flags).
//
// Key codes are already in the installer's form: a character in the low byte (high byte 0), or the
// scan code in the high byte (low byte 0) for extended keys; 0000h is Ctrl-Break.
#pragma once

#include <cstdint>

namespace platform {

using KeyCode = std::uint16_t;

namespace keys {
inline constexpr KeyCode ctrlBreak = 0x0000;
inline constexpr KeyCode backspace = 0x0008;
inline constexpr KeyCode tab = 0x0009;
inline constexpr KeyCode enter = 0x000D;
inline constexpr KeyCode esc = 0x001B;
inline constexpr KeyCode space = 0x0020;
inline constexpr KeyCode f1 = 0x3B00;
inline constexpr KeyCode f2 = 0x3C00;
inline constexpr KeyCode f3 = 0x3D00;
inline constexpr KeyCode f4 = 0x3E00;
inline constexpr KeyCode f5 = 0x3F00;
inline constexpr KeyCode f6 = 0x4000;
inline constexpr KeyCode f7 = 0x4100;
inline constexpr KeyCode f8 = 0x4200;
inline constexpr KeyCode f9 = 0x4300;
inline constexpr KeyCode f10 = 0x4400;
inline constexpr KeyCode f11 = 0x8500;
inline constexpr KeyCode f12 = 0x8600;
inline constexpr KeyCode home = 0x4700;
inline constexpr KeyCode up = 0x4800;
inline constexpr KeyCode pgUp = 0x4900;
inline constexpr KeyCode left = 0x4B00;
inline constexpr KeyCode right = 0x4D00;
inline constexpr KeyCode end = 0x4F00;
inline constexpr KeyCode down = 0x5000;
inline constexpr KeyCode pgDn = 0x5100;
inline constexpr KeyCode ins = 0x5200;
inline constexpr KeyCode del = 0x5300;
}  // namespace keys

// BIOS shift-flag bits (interrupt 16h function 02h).
namespace shiftFlags {
inline constexpr std::uint8_t scrollLock = 0x10;
inline constexpr std::uint8_t numLock = 0x20;
inline constexpr std::uint8_t capsLock = 0x40;
}  // namespace shiftFlags

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Function 00h: removes and returns the next keystroke, waiting (without using CPU) while the buffer
  // is empty. The screen is presented before waiting.
  virtual KeyCode readKeystroke() = 0;

  // Function 01h: true when a keystroke is waiting; it is stored in `next` and stays in the buffer.
  virtual bool keystrokeWaiting(KeyCode& next) = 0;

  // Function 02h: the shift flags (see `shiftFlags`).
  virtual std::uint8_t shiftFlags() = 0;
};

}  // namespace platform
