// Fields of binary files: 16- and 32-bit numbers stored low byte first, as DOS files store them (and
// high byte first, where a format says so), read and written at an offset into bytes held elsewhere.
// Every access is checked: one that would reach outside the bytes throws `OutOfRange`, so a reader of
// an untrusted file learns that it is cut short in one place instead of at each offset. In the
// installer the buffers are sized for their fields and no access is out of range; there the check
// only turns a fault of the code into an exception instead of a stray read or write.
//
// Header-only and below every layer: the drawings, the host font writer, the forges, the tools and the
// tests use it without linking anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace binary {

class OutOfRange : public std::out_of_range {
 public:
  OutOfRange(std::size_t at, std::size_t count, std::size_t size)
      : std::out_of_range("binary field of " + std::to_string(count) + " bytes at " + std::to_string(at) +
                          " is outside the " + std::to_string(size) + " bytes") {}
};

namespace detail {
inline void check(std::size_t at, std::size_t count, std::size_t size) {
  if (at > size || size - at < count) throw OutOfRange(at, count, size);
}
inline std::uint16_t loadWord(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint16_t loadBigWord(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline void storeWord(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void storeBigWord(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value);
}
}  // namespace detail

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The bytes of a text, as the tests hold files.
  explicit Reader(std::string_view bytes)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}

  std::size_t size() const { return bytes_.size(); }

  std::uint8_t byte(std::size_t at) const {
    detail::check(at, 1, bytes_.size());
    return bytes_[at];
  }
  std::uint16_t word(std::size_t at) const {
    detail::check(at, 2, bytes_.size());
    return detail::loadWord(&bytes_[at]);
  }
  std::int16_t signedWord(std::size_t at) const { return static_cast<std::int16_t>(word(at)); }
  std::uint32_t longWord(std::size_t at) const {
    detail::check(at, 4, bytes_.size());
    return detail::loadWord(&bytes_[at]) | static_cast<std::uint32_t>(detail::loadWord(&bytes_[at + 2]))
                                               << 16;
  }
  std::uint16_t bigWord(std::size_t at) const {
    detail::check(at, 2, bytes_.size());
    return detail::loadBigWord(&bytes_[at]);
  }
  std::uint32_t bigLong(std::size_t at) const {
    detail::check(at, 4, bytes_.size());
    return static_cast<std::uint32_t>(detail::loadBigWord(&bytes_[at])) << 16 |
           detail::loadBigWord(&bytes_[at + 2]);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Writes into bytes of a fixed size.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

  void byte(std::size_t at, std::uint8_t value) {
    detail::check(at, 1, bytes_.size());
    bytes_[at] = value;
  }
  void word(std::size_t at, std::uint16_t value) {
    detail::check(at, 2, bytes_.size());
    detail::storeWord(&bytes_[at], value);
  }
  void longWord(std::size_t at, std::uint32_t value) {
    detail::check(at, 4, bytes_.size());
    detail::storeWord(&bytes_[at], static_cast<std::uint16_t>(value));
    detail::storeWord(&bytes_[at + 2], static_cast<std::uint16_t>(value >> 16));
  }
  void bigWord(std::size_t at, std::uint16_t value) {
    detail::check(at, 2, bytes_.size());
    detail::storeBigWord(&bytes_[at], value);
  }
  void bigLong(std::size_t at, std::uint32_t value) {
    detail::check(at, 4, bytes_.size());
    detail::storeBigWord(&bytes_[at], static_cast<std::uint16_t>(value >> 16));
    detail::storeBigWord(&bytes_[at + 2], static_cast<std::uint16_t>(value));
  }

 private:
  std::span<std::uint8_t> bytes_;
};

// Writes into a vector that grows, zero-filled, to take each field: how the forges build a file whose
// parts are placed at offsets chosen as they go.
class GrowingWriter {
 public:
  explicit GrowingWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  void word(std::size_t at, std::uint16_t value) { Writer(room(at, 2)).word(0, value); }
  void longWord(std::size_t at, std::uint32_t value) { Writer(room(at, 4)).longWord(0, value); }
  void bytes(std::size_t at, std::span<const std::uint8_t> values) {
    std::span<std::uint8_t> to = room(at, values.size());
    for (std::size_t k = 0; k < values.size(); ++k) to[k] = values[k];
  }
  void appendWord(std::uint16_t value) { word(bytes_.size(), value); }

 private:
  std::span<std::uint8_t> room(std::size_t at, std::size_t count) {
    if (bytes_.size() < at + count) bytes_.resize(at + count);
    return std::span<std::uint8_t>(bytes_).subspan(at, count);
  }

  std::vector<std::uint8_t>& bytes_;
};

}  // namespace binary
