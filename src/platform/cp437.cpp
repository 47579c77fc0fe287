#include "platform/cp437.h"

#include <array>

namespace platform {

namespace {
struct Glyph {
  char32_t unicode;
  char ascii;
};

// 00h-1Fh: the picture characters the PC shows for the control codes (00h shows as a blank).
constexpr std::array<Glyph, 32> lowGlyphs{{
    {0x0020, ' '},  // 00h space
    {0x263A, 'o'},  // 01h white smiling face
    {0x263B, 'o'},  // 02h black smiling face
    {0x2665, '*'},  // 03h black heart suit
    {0x2666, '*'},  // 04h black diamond suit
    {0x2663, '*'},  // 05h black club suit
    {0x2660, '*'},  // 06h black spade suit
    {0x2022, 'o'},  // 07h bullet
    {0x25D8, '*'},  // 08h inverse bullet
    {0x25CB, 'o'},  // 09h white circle
    {0x25D9, '*'},  // 0Ah inverse white circle
    {0x2642, 'o'},  // 0Bh male sign
    {0x2640, '*'},  // 0Ch female sign
    {0x266A, '*'},  // 0Dh eighth note
    {0x266B, 'd'},  // 0Eh beamed eighth notes
    {0x263C, '*'},  // 0Fh white sun with rays
    {0x25BA, '>'},  // 10h black right-pointing pointer
    {0x25C4, '<'},  // 11h black left-pointing pointer
    {0x2195, '|'},  // 12h up down arrow
    {0x203C, '!'},  // 13h double exclamation mark
    {0x00B6, 'P'},  // 14h pilcrow sign
    {0x00A7, 'S'},  // 15h section sign
    {0x25AC, '-'},  // 16h black rectangle
    {0x21A8, '|'},  // 17h up down arrow with base
    {0x2191, '^'},  // 18h upwards arrow
    {0x2193, 'v'},  // 19h downwards arrow
    {0x2192, '>'},  // 1Ah rightwards arrow
    {0x2190, '<'},  // 1Bh leftwards arrow
    {0x221F, 'L'},  // 1Ch right angle
    {0x2194, '-'},  // 1Dh left right arrow
    {0x25B2, '^'},  // 1Eh black up-pointing triangle
    {0x25BC, 'v'},  // 1Fh black down-pointing triangle
}};

// 7Fh-FFh.
constexpr std::array<Glyph, 129> highGlyphs{{
    {0x2302, '^'},  // 7Fh house
    {0x00C7, 'C'},  // 80h latin capital letter c with cedilla
    {0x00FC, 'u'},  // 81h latin small letter u with diaeresis
    {0x00E9, 'e'},  // 82h latin small letter e with acute
    {0x00E2, 'a'},  // 83h latin small letter a with circumflex
    {0x00E4, 'a'},  // 84h latin small letter a with diaeresis
    {0x00E0, 'a'},  // 85h latin small letter a with grave
    {0x00E5, 'a'},  // 86h latin small letter a with ring above
    {0x00E7, 'c'},  // 87h latin small letter c with cedilla
    {0x00EA, 'e'},  // 88h latin small letter e with circumflex
    {0x00EB, 'e'},  // 89h latin small letter e with diaeresis
    {0x00E8, 'e'},  // 8Ah latin small letter e with grave
    {0x00EF, 'i'},  // 8Bh latin small letter i with diaeresis
    {0x00EE, 'i'},  // 8Ch latin small letter i with circumflex
    {0x00EC, 'i'},  // 8Dh latin small letter i with grave
    {0x00C4, 'A'},  // 8Eh latin capital letter a with diaeresis
    {0x00C5, 'A'},  // 8Fh latin capital letter a with ring above
    {0x00C9, 'E'},  // 90h latin capital letter e with acute
    {0x00E6, 'a'},  // 91h latin small letter ae
    {0x00C6, 'A'},  // 92h latin capital letter ae
    {0x00F4, 'o'},  // 93h latin small letter o with circumflex
    {0x00F6, 'o'},  // 94h latin small letter o with diaeresis
    {0x00F2, 'o'},  // 95h latin small letter o with grave
    {0x00FB, 'u'},  // 96h latin small letter u with circumflex
    {0x00F9, 'u'},  // 97h latin small letter u with grave
    {0x00FF, 'y'},  // 98h latin small letter y with diaeresis
    {0x00D6, 'O'},  // 99h latin capital letter o with diaeresis
    {0x00DC, 'U'},  // 9Ah latin capital letter u with diaeresis
    {0x00A2, 'c'},  // 9Bh cent sign
    {0x00A3, 'L'},  // 9Ch pound sign
    {0x00A5, 'Y'},  // 9Dh yen sign
    {0x20A7, 'P'},  // 9Eh peseta sign
    {0x0192, 'f'},  // 9Fh latin small letter f with hook
    {0x00E1, 'a'},  // A0h latin small letter a with acute
    {0x00ED, 'i'},  // A1h latin small letter i with acute
    {0x00F3, 'o'},  // A2h latin small letter o with acute
    {0x00FA, 'u'},  // A3h latin small letter u with acute
    {0x00F1, 'n'},  // A4h latin small letter n with tilde
    {0x00D1, 'N'},  // A5h latin capital letter n with tilde
    {0x00AA, 'a'},  // A6h feminine ordinal indicator
    {0x00BA, 'o'},  // A7h masculine ordinal indicator
    {0x00BF, '?'},  // A8h inverted question mark
    {0x2310, '-'},  // A9h reversed not sign
    {0x00AC, '-'},  // AAh not sign
    {0x00BD, '?'},  // ABh vulgar fraction one half
    {0x00BC, '?'},  // ACh vulgar fraction one quarter
    {0x00A1, '!'},  // ADh inverted exclamation mark
    {0x00AB, '<'},  // AEh left-pointing double angle quotation mark
    {0x00BB, '>'},  // AFh right-pointing double angle quotation mark
    {0x2591, '#'},  // B0h light shade
    {0x2592, '#'},  // B1h medium shade
    {0x2593, '#'},  // B2h dark shade
    {0x2502, '|'},  // B3h box drawings light vertical
    {0x2524, '+'},  // B4h box drawings light vertical and left
    {0x2561, '+'},  // B5h box drawings vertical single and left double
    {0x2562, '+'},  // B6h box drawings vertical double and left single
    {0x2556, '+'},  // B7h box drawings down double and left single
    {0x2555, '+'},  // B8h box drawings down single and left double
    {0x2563, '+'},  // B9h box drawings double vertical and left
    {0x2551, '|'},  // BAh box drawings double vertical
    {0x2557, '+'},  // BBh box drawings double down and left
    {0x255D, '+'},  // BCh box drawings double up and left
    {0x255C, '+'},  // BDh box drawings up double and left single
    {0x255B, '+'},  // BEh box drawings up single and left double
    {0x2510, '+'},  // BFh box drawings light down and left
    {0x2514, '+'},  // C0h box drawings light up and right
    {0x2534, '+'},  // C1h box drawings light up and horizontal
    {0x252C, '+'},  // C2h box drawings light down and horizontal
    {0x251C, '+'},  // C3h box drawings light vertical and right
    {0x2500, '-'},  // C4h box drawings light horizontal
    {0x253C, '+'},  // C5h box drawings light vertical and horizontal
    {0x255E, '+'},  // C6h box drawings vertical single and right double
    {0x255F, '+'},  // C7h box drawings vertical double and right single
    {0x255A, '+'},  // C8h box drawings double up and right
    {0x2554, '+'},  // C9h box drawings double down and right
    {0x2569, '+'},  // CAh box drawings double up and horizontal
    {0x2566, '+'},  // CBh box drawings double down and horizontal
    {0x2560, '+'},  // CCh box drawings double vertical and right
    {0x2550, '-'},  // CDh box drawings double horizontal
    {0x256C, '+'},  // CEh box drawings double vertical and horizontal
    {0x2567, '+'},  // CFh box drawings up single and horizontal double
    {0x2568, '+'},  // D0h box drawings up double and horizontal single
    {0x2564, '+'},  // D1h box drawings down single and horizontal double
    {0x2565, '+'},  // D2h box drawings down double and horizontal single
    {0x2559, '+'},  // D3h box drawings up double and right single
    {0x2558, '+'},  // D4h box drawings up single and right double
    {0x2552, '+'},  // D5h box drawings down single and right double
    {0x2553, '+'},  // D6h box drawings down double and right single
    {0x256B, '+'},  // D7h box drawings vertical double and horizontal single
    {0x256A, '+'},  // D8h box drawings vertical single and horizontal double
    {0x2518, '+'},  // D9h box drawings light up and left
    {0x250C, '+'},  // DAh box drawings light down and right
    {0x2588, '#'},  // DBh full block
    {0x2584, '#'},  // DCh lower half block
    {0x258C, '#'},  // DDh left half block
    {0x2590, '#'},  // DEh right half block
    {0x2580, '#'},  // DFh upper half block
    {0x03B1, 'a'},  // E0h greek small letter alpha
    {0x00DF, 'B'},  // E1h latin small letter sharp s
    {0x0393, 'G'},  // E2h greek capital letter gamma
    {0x03C0, 'p'},  // E3h greek small letter pi
    {0x03A3, 'S'},  // E4h greek capital letter sigma
    {0x03C3, 's'},  // E5h greek small letter sigma
    {0x00B5, 'u'},  // E6h micro sign
    {0x03C4, 't'},  // E7h greek small letter tau
    {0x03A6, 'F'},  // E8h greek capital letter phi
    {0x0398, 'T'},  // E9h greek capital letter theta
    {0x03A9, 'O'},  // EAh greek capital letter omega
    {0x03B4, 'd'},  // EBh greek small letter delta
    {0x221E, '8'},  // ECh infinity
    {0x03C6, 'f'},  // EDh greek small letter phi
    {0x03B5, 'e'},  // EEh greek small letter epsilon
    {0x2229, 'n'},  // EFh intersection
    {0x2261, '='},  // F0h identical to
    {0x00B1, '+'},  // F1h plus-minus sign
    {0x2265, '>'},  // F2h greater-than or equal to
    {0x2264, '<'},  // F3h less-than or equal to
    {0x2320, '('},  // F4h top half integral
    {0x2321, ')'},  // F5h bottom half integral
    {0x00F7, '/'},  // F6h division sign
    {0x2248, '~'},  // F7h almost equal to
    {0x00B0, 'o'},  // F8h degree sign
    {0x2219, '.'},  // F9h bullet operator
    {0x00B7, '.'},  // FAh middle dot
    {0x221A, 'v'},  // FBh square root
    {0x207F, 'n'},  // FCh superscript latin small letter n
    {0x00B2, '2'},  // FDh superscript two
    {0x25A0, '#'},  // FEh black square
    {0x00A0, ' '},  // FFh no-break space
}};
}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  if (code < 0x20) return lowGlyphs[code].unicode;
  if (code < 0x7F) return code;
  return highGlyphs[code - 0x7F].unicode;
}

char cp437ToAscii(std::uint8_t code) {
  if (code < 0x20) return lowGlyphs[code].ascii;
  if (code < 0x7F) return static_cast<char>(code);
  return highGlyphs[code - 0x7F].ascii;
}

int unicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
  // Characters people type for the few glyphs that have look-alikes elsewhere in Unicode.
  switch (character) {
    case 0x03B2:
      return 0xE1;  // greek small letter beta for the sharp s
    case 0x03BC:
      return 0xE6;  // greek small letter mu for the micro sign
    case 0x2126:
      return 0xEA;  // ohm sign
    case 0x2205:
      return 0xED;  // empty set for the phi
    case 0x2208:
      return 0xEE;  // element of for the epsilon
    default:
      break;
  }
  for (int code = 0; code < 0x20; ++code)
    if (lowGlyphs[code].unicode == character && code != 0) return code;
  for (int code = 0x7F; code < 0x100; ++code)
    if (highGlyphs[code - 0x7F].unicode == character) return code;
  return -1;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

int decodeUtf8(std::string_view text, char32_t& character) {
  if (text.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  int length;
  char32_t value;
  if (lead < 0x80) {
    character = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (i >= static_cast<int>(text.size())) return 0;
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return -1;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are malformed.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return -1;
  character = value;
  return length;
}

}  // namespace platform
