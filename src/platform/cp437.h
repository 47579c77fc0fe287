// Code page 437, the character set of the display buffer, the key codes and DOS names: each code's
// Unicode glyph (00h-1Fh and 7Fh are the PC's picture characters, not controls), a close ASCII
// stand-in for terminals without UTF-8, and the way back from a typed Unicode character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

char32_t cp437ToUnicode(std::uint8_t code);
char cp437ToAscii(std::uint8_t code);
// The code page 437 code of a Unicode character, or -1 when it has none.
int unicodeToCp437(char32_t character);

void appendUtf8(std::string& out, char32_t character);
std::string cp437ToUtf8(std::string_view text);

// Decodes one UTF-8 character from the front of `text`. Returns the number of bytes it takes, 0 when
// `text` holds only the start of a character, or -1 for a malformed byte (skip one byte).
int decodeUtf8(std::string_view text, char32_t& character);

}  // namespace platform
