#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace platform {

void PrintTo(const DecodedKey& key, std::ostream* os) {
  static constexpr const char* names[] = {"", "next disk", "toggle eject", "scroll lock", "repaint"};
  if (key.platform != PlatformKey::none) {
    *os << names[static_cast<int>(key.platform)];
    return;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04Xh", key.code);
  *os << hex;
}

namespace {

std::vector<DecodedKey> decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  std::vector<DecodedKey> out;
  decoder.feed(bytes, out);
  decoder.timeout(out);  // whatever is left over is as if the terminal went quiet
  return out;
}

DecodedKey k(KeyCode code) {
  return {code, PlatformKey::none};
}
DecodedKey p(PlatformKey key) {
  return {0, key};
}

std::string show(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B)
      out += "ESC";
    else if (c < 0x20 || c >= 0x7F)
      out += "\\x" + std::to_string(c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

struct Case {
  std::string_view bytes;
  std::vector<DecodedKey> keys;
};

TEST(KeyDecoder, DecodesEveryFamilysSpellingOfEachKey) {
  const Case cases[] = {
      // Plain bytes and control keys.
      {"a", {k(0x0061)}},
      {"A", {k(0x0041)}},
      {" ", {k(keys::space)}},
      {"\r", {k(keys::enter)}},
      {"\n", {k(keys::enter)}},
      {"\t", {k(keys::tab)}},
      {"\x7F", {k(keys::backspace)}},
      {"\x08", {k(keys::backspace)}},
      {"\x03", {k(keys::ctrlBreak)}},
      {"\x01", {k(0x0001)}},
      {"\x0C", {p(PlatformKey::repaint)}},
      {"\x1B", {k(keys::esc)}},
      // Cursor keys: xterm normal and application mode, with modifiers.
      {"\x1B[A", {k(keys::up)}},
      {"\x1BOA", {k(keys::up)}},
      {"\x1B[B", {k(keys::down)}},
      {"\x1B[C", {k(keys::right)}},
      {"\x1B[D", {k(keys::left)}},
      {"\x1B[1;5C", {k(0x7400)}},    // Ctrl-Right
      {"\x1B[1;2A", {k(keys::up)}},  // Shift-Up is Up
      {"\x1B[1;3B", {k(0xA000)}},    // Alt-Down
      {"\x1BOc", {k(0x7400)}},       // rxvt Ctrl-Right
      {"\x1B[a", {k(keys::up)}},     // rxvt Shift-Up
      // Home and End in all their forms.
      {"\x1B[H", {k(keys::home)}},
      {"\x1BOH", {k(keys::home)}},
      {"\x1B[1~", {k(keys::home)}},
      {"\x1B[7~", {k(keys::home)}},
      {"\x1B[F", {k(keys::end)}},
      {"\x1BOF", {k(keys::end)}},
      {"\x1B[4~", {k(keys::end)}},
      {"\x1B[8~", {k(keys::end)}},
      {"\x1B[1;5H", {k(0x7700)}},  // Ctrl-Home
      // The editing block.
      {"\x1B[2~", {k(keys::ins)}},
      {"\x1B[3~", {k(keys::del)}},
      {"\x1B[5~", {k(keys::pgUp)}},
      {"\x1B[6~", {k(keys::pgDn)}},
      {"\x1B[5;5~", {k(0x8400)}},   // Ctrl-PgUp
      {"\x1B[6^", {k(0x7600)}},     // rxvt Ctrl-PgDn
      {"\x1B[2$", {k(keys::ins)}},  // rxvt Shift-Ins
      // Function keys: xterm, rxvt / old xterm, the Linux console.
      {"\x1BOP", {k(keys::f1)}},
      {"\x1B[11~", {k(keys::f1)}},
      {"\x1B[[A", {k(keys::f1)}},
      {"\x1B[1P", {k(keys::f1)}},
      {"\x1BOQ", {k(keys::f2)}},
      {"\x1B[[B", {k(keys::f2)}},
      {"\x1BOR", {k(keys::f3)}},
      {"\x1BOS", {k(keys::f4)}},
      {"\x1B[14~", {k(keys::f4)}},
      {"\x1B[15~", {k(keys::f5)}},
      {"\x1B[[E", {k(keys::f5)}},
      {"\x1B[17~", {k(keys::f6)}},
      {"\x1B[18~", {k(keys::f7)}},
      {"\x1B[19~", {k(keys::f8)}},
      {"\x1B[20~", {k(keys::f9)}},
      {"\x1B[21~", {k(keys::f10)}},
      {"\x1B[1;2P", {k(0x5400)}},   // Shift-F1
      {"\x1B[15;5~", {k(0x6200)}},  // Ctrl-F5
      {"\x1B[Z", {k(0x0F00)}},      // Shift-Tab
      // The platform's keys.
      {"\x1B[23~", {p(PlatformKey::scrollLock)}},
      {"\x1B[24~", {p(PlatformKey::nextDisk)}},
      {"\x1B[1;5S", {p(PlatformKey::nextDisk)}},  // Ctrl-F4, xterm
      {"\x1B[14^", {p(PlatformKey::nextDisk)}},   // Ctrl-F4, rxvt
      {"\x1B[24;2~", {p(PlatformKey::toggleEject)}},
      {"\x1B[24;5~", {p(PlatformKey::toggleEject)}},
      {"\x1B[24$", {p(PlatformKey::toggleEject)}},
      {"\x1B[24^", {p(PlatformKey::toggleEject)}},
      // Keypad in application mode.
      {"\x1BOM", {k(keys::enter)}},
      {"\x1BOq", {k('1')}},
      {"\x1BOk", {k('+')}},
      // Alt with a character, and Alt with a sequence.
      {"\x1Bq", {k(0x1000)}},
      {"\x1B"
       "A",
       {k(0x1E00)}},
      {"\x1B"
       "1",
       {k(0x7800)}},
      {"\x1B\x1B[A", {k(0x9800)}},
      // Non-ASCII characters to their code page 437 codes; ones it lacks type nothing.
      {"\xC3\xA9", {k(0x82)}},      // é
      {"\xC3\x9F", {k(0xE1)}},      // ß
      {"\xE2\x94\x80", {k(0xC4)}},  // ─
      {"\xE2\x82\xAC", {}},         // € is not in the code page
      {"\xFF", {}},                 // not UTF-8
      // Sequences that are not keys are swallowed whole.
      {"\x1B[?1;2c", {}},
      {"\x1B[<0;10;5M", {}},
      {"\x1B[99~", {}},
      // Keys one after another in one read.
      {"ab\x1B[Ac", {k('a'), k('b'), k(keys::up), k('c')}},
      {"\x1B[A\x1B[B", {k(keys::up), k(keys::down)}},
      {"\x1B\r", {k(keys::esc), k(keys::enter)}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << show(c.bytes);
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceAndTellsAloneEscOnTimeout) {
  KeyDecoder decoder;
  std::vector<DecodedKey> out;
  decoder.feed("\x1B", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.feed("[", out);
  EXPECT_TRUE(decoder.pending());
  decoder.feed("1;5", out);
  decoder.feed("C", out);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(out, std::vector<DecodedKey>{k(0x7400)});

  out.clear();
  decoder.feed("\x1B", out);
  decoder.timeout(out);
  decoder.feed("x", out);
  EXPECT_EQ(out, (std::vector<DecodedKey>{k(keys::esc), k('x')}));

  // A sequence cut short by the timeout: Esc, then the rest as typed characters.
  out.clear();
  decoder.feed("\x1B[", out);
  decoder.timeout(out);
  EXPECT_EQ(out, (std::vector<DecodedKey>{k(keys::esc), k('[')}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, WaitsForTheRestOfAUtf8Character) {
  KeyDecoder decoder;
  std::vector<DecodedKey> out;
  decoder.feed("\xC3", out);
  EXPECT_TRUE(decoder.pending());
  decoder.feed("\xBC", out);  // ü
  EXPECT_EQ(out, std::vector<DecodedKey>{k(0x81)});
}

TEST(KeyDecoder, ReadsLatin1WhenTheLocaleIsNotUtf8) {
  EXPECT_EQ(decode("\xE9", false), std::vector<DecodedKey>{k(0x82)});      // é
  EXPECT_EQ(decode("\xFC\xA9", false), std::vector<DecodedKey>{k(0x81)});  // ü, and © has no code
}

}  // namespace
}  // namespace platform
