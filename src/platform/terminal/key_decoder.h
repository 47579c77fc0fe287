// Terminal input to BIOS key codes. Terminals send a key as a byte, a UTF-8 character or an escape
// sequence, and each family (xterm, rxvt, the Linux console, tmux and screen) has its own spellings, so
// the decoder knows the common variants of every key rather than trusting terminfo. A lone Esc and the
// start of a sequence look the same; the caller waits a little (--esc-delay) and then calls timeout().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// Keys the platform keeps for itself.
enum class PlatformKey : std::uint8_t { none, nextDisk, toggleEject, scrollLock, repaint };

struct DecodedKey {
  KeyCode code = 0;  // for platform == none
  PlatformKey platform = PlatformKey::none;

  bool operator==(const DecodedKey&) const = default;
};

class KeyDecoder {
 public:
  // Without UTF-8 input, bytes from 80h are Latin-1 characters.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Decodes `bytes` after whatever was pending; every complete key is appended to `out`.
  void feed(std::string_view bytes, std::vector<DecodedKey>& out);
  // An escape sequence or a UTF-8 character has begun and not yet ended.
  bool pending() const { return !pending_.empty(); }
  // The wait for the rest is over: a pending Esc is the Esc key and what followed it is read afresh;
  // a partial UTF-8 character is dropped.
  void timeout(std::vector<DecodedKey>& out);

 private:
  // Decodes one key at the front of `text`: the bytes it takes, or 0 when `text` is incomplete.
  std::size_t decodeOne(std::string_view text, std::vector<DecodedKey>& out) const;

  std::string pending_;
  bool utf8_;
};

}  // namespace platform
