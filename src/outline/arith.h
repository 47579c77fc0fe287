// Integer arithmetic at the widths of the font format. The format's 32-bit sums and products wrap
// as they did on the machine the fonts were made for; these helpers give that without undefined
// behaviour, and make each narrowing to a 16-bit position visible.
#pragma once

#include <cstdint>

namespace outline {

inline std::int32_t add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t mul32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t shl32(std::int32_t v, int n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << n);
}
// Arithmetic shift: rounds towards minus infinity.
inline std::int32_t sar32(std::int32_t v, int n) {
  return v >> n;
}
inline std::int16_t low16(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
// The integer part of a 16.16 number, rounded down.
inline std::int16_t hi(std::int32_t v) {
  return static_cast<std::int16_t>(v >> 16);
}

}  // namespace outline
