#include "platform/terminal/key_decoder.h"

#include <array>
#include <optional>

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr char escape = '\x1B';

// The keys that arrive as escape sequences, before their modifiers are applied.
enum class Base : std::uint8_t {
  up,
  down,
  left,
  right,
  home,
  end,
  pgUp,
  pgDn,
  ins,
  del,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  backTab,
};

// Each key's BIOS code plain, with Shift, with Ctrl and with Alt (the scan code in the high byte).
struct BiosCodes {
  KeyCode plain, shift, ctrl, alt;
};
constexpr std::array<BiosCodes, 23> biosCodes{{
    {0x4800, 0x4800, 0x8D00, 0x9800},  // up
    {0x5000, 0x5000, 0x9100, 0xA000},  // down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // right
    {0x4700, 0x4700, 0x7700, 0x9700},  // home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // end
    {0x4900, 0x4900, 0x8400, 0x9900},  // pgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // pgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // del
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // f1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // f2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // f3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // f4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // f5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // f6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // f7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // f8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // f9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // f10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // f11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // f12
    {0x0F00, 0x0F00, 0x0F00, 0x0F00},  // backTab (Shift-Tab)
}};

// Modifier bits as terminals encode them (parameter value - 1).
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4;

// CSI <n> ~ and its rxvt forms.
struct TildeKey {
  int number;
  Base key;
};
constexpr std::array<TildeKey, 20> tildeKeys{{
    {1, Base::home},                                    // Linux console, screen, tmux
    {2, Base::ins},  {3, Base::del},  {4, Base::end},   // Linux console, screen, tmux
    {5, Base::pgUp}, {6, Base::pgDn}, {7, Base::home},  // rxvt
    {8, Base::end},                                     // rxvt
    {11, Base::f1},                                     // rxvt, old xterm
    {12, Base::f2},  {13, Base::f3},  {14, Base::f4},  {15, Base::f5},  {17, Base::f6},  {18, Base::f7},
    {19, Base::f8},  {20, Base::f9},  {21, Base::f10}, {23, Base::f11}, {24, Base::f12},
}};

// CSI <letter> and SS3 <letter> (xterm, tmux; SS3 in application cursor mode).
struct LetterKey {
  char letter;
  Base key;
  int modifiers;
};
constexpr std::array<LetterKey, 15> letterKeys{{
    {'A', Base::up, 0},
    {'B', Base::down, 0},
    {'C', Base::right, 0},
    {'D', Base::left, 0},
    {'H', Base::home, 0},
    {'F', Base::end, 0},
    {'P', Base::f1, 0},
    {'Q', Base::f2, 0},
    {'R', Base::f3, 0},
    {'S', Base::f4, 0},
    {'Z', Base::backTab, 0},
    {'a', Base::up, shiftBit},  // rxvt: CSI for Shift, SS3 for Ctrl
    {'b', Base::down, shiftBit},
    {'c', Base::right, shiftBit},
    {'d', Base::left, shiftBit},
}};

// SS3 keys of the application keypad: characters, not scan codes.
struct KeypadKey {
  char letter;
  KeyCode code;
};
constexpr std::array<KeypadKey, 8> keypadKeys{{
    {'M', 0x000D},  // Enter
    {'j', '*'},
    {'k', '+'},
    {'l', ','},
    {'m', '-'},
    {'n', '.'},
    {'o', '/'},
    {'X', '='},
}};

// Linux console F1-F5: CSI [ A .. CSI [ E.
constexpr std::array<Base, 5> consoleFunctionKeys{{Base::f1, Base::f2, Base::f3, Base::f4, Base::f5}};

// Alt with a letter or digit gives the key's scan code alone, as the BIOS does.
constexpr std::string_view altRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm", "1234567890"};
constexpr KeyCode altRowStart[] = {0x1000, 0x1E00, 0x2C00, 0x7800};

DecodedKey key(KeyCode code) {
  return {code, PlatformKey::none};
}

std::optional<DecodedKey> withModifiers(Base base, int modifiers) {
  // The platform's own keys first; they never reach the installer.
  if (base == Base::f12)
    return DecodedKey{0,
                      (modifiers & (shiftBit | ctrlBit)) ? PlatformKey::toggleEject : PlatformKey::nextDisk};
  if (base == Base::f11) return DecodedKey{0, PlatformKey::scrollLock};
  if (base == Base::f4 && (modifiers & ctrlBit)) return DecodedKey{0, PlatformKey::nextDisk};
  const BiosCodes& codes = biosCodes[static_cast<std::size_t>(base)];
  if (modifiers & ctrlBit) return key(codes.ctrl);
  if (modifiers & altBit) return key(codes.alt);
  if (modifiers & shiftBit) return key(codes.shift);
  return key(codes.plain);
}

DecodedKey withAlt(DecodedKey decoded) {
  if (decoded.platform != PlatformKey::none) return decoded;
  for (const BiosCodes& codes : biosCodes)
    if (codes.plain == decoded.code) return key(codes.alt);
  return decoded;
}

std::optional<Base> tildeKey(int number) {
  for (const TildeKey& k : tildeKeys)
    if (k.number == number) return k.key;
  return std::nullopt;
}

const LetterKey* letterKey(char letter) {
  for (const LetterKey& k : letterKeys)
    if (k.letter == letter) return &k;
  return nullptr;
}

std::optional<DecodedKey> altCharacter(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::size_t row = 0; row < std::size(altRows); ++row)
    if (auto at = altRows[row].find(c); at != std::string_view::npos)
      return key(static_cast<KeyCode>(altRowStart[row] + (at << 8)));
  return std::nullopt;
}

// Control bytes other than Esc.
DecodedKey controlKey(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
      return key(0x0300);  // Ctrl-@ / Ctrl-Space
    case 0x03:
      return key(keys::ctrlBreak);
    case 0x0A:
      return key(keys::enter);  // some terminals and tmux paste send LF for Enter
    case 0x0C:
      return {0, PlatformKey::repaint};
    case 0x7F:
      return key(keys::backspace);
    default:
      return key(byte);
  }
}

struct Sequence {
  std::size_t length = 0;  // 0: incomplete
  std::optional<DecodedKey> key;
};

// The numeric parameters of a CSI sequence ("1;5" -> {1, 5}); empty ones count as 1.
std::vector<int> parameters(std::string_view text) {
  std::vector<int> out{0};
  bool digits = false;
  for (char c : text) {
    if (c == ';') {
      if (!digits) out.back() = 1;
      out.push_back(0);
      digits = false;
    } else if (c >= '0' && c <= '9') {
      out.back() = out.back() * 10 + (c - '0');
      if (out.back() > 9999) out.back() = 9999;
      digits = true;
    } else {
      return {};  // private parameters ('?', '<', ...): replies and mouse reports, not keys
    }
  }
  if (!digits) out.back() = 1;
  return out;
}

int modifierBits(const std::vector<int>& params) {
  return params.size() >= 2 ? params[1] - 1 : 0;
}

// ESC [ ... at the front of `text` (which starts with ESC [).
Sequence decodeCsi(std::string_view text) {
  if (text.size() < 3) return {};
  if (text[2] == '[') {  // Linux console function keys
    if (text.size() < 4) return {};
    const char c = text[3];
    if (c >= 'A' && c <= 'E')
      return {4, withModifiers(consoleFunctionKeys[static_cast<std::size_t>(c - 'A')], 0)};
    return {4, std::nullopt};
  }
  std::size_t i = 2;
  while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
  if (i == text.size()) return {};
  const std::string_view params = text.substr(2, i - 2);
  const bool plainNumber =
      !params.empty() && params.find_first_not_of("0123456789") == std::string_view::npos;
  char final = text[i];
  if (final == '$' && plainNumber) {  // rxvt: Shift with a CSI <n> ~ key
    const std::vector<int> p = parameters(params);
    auto base = tildeKey(p[0]);
    return {i + 1, base ? withModifiers(*base, shiftBit) : std::nullopt};
  }
  while (final >= 0x20 && final <= 0x2F) {  // intermediates
    if (++i == text.size()) return {};
    final = text[i];
  }
  if (final < 0x40 || final > 0x7E) return {i, std::nullopt};  // broken off: drop what came so far
  const std::size_t length = i + 1;
  const std::vector<int> p = parameters(params);
  if (p.empty()) return {length, std::nullopt};
  if (final == '~' || final == '^' || final == '@') {
    const int rxvt = final == '^' ? ctrlBit : final == '@' ? ctrlBit | shiftBit : 0;
    auto base = tildeKey(p[0]);
    if (!base) return {length, std::nullopt};
    return {length, withModifiers(*base, modifierBits(p) | rxvt)};
  }
  const LetterKey* k = letterKey(final);
  if (!k) return {length, std::nullopt};
  return {length, withModifiers(k->key, modifierBits(p) | k->modifiers)};
}

// ESC O ... at the front of `text`.
Sequence decodeSs3(std::string_view text) {
  std::size_t i = 2;
  int modifiers = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') modifiers = modifiers * 10 + (text[i++] - '0');
  if (i == text.size()) return {};
  if (modifiers > 0) --modifiers;
  const char final = text[i];
  const std::size_t length = i + 1;
  for (const KeypadKey& k : keypadKeys)
    if (k.letter == final) return {length, key(k.code)};
  if (final >= 'p' && final <= 'y') return {length, key(static_cast<KeyCode>('0' + (final - 'p')))};
  const LetterKey* k = letterKey(final);
  if (!k) return {length, std::nullopt};
  // rxvt's lower-case arrows in SS3 are Ctrl, not Shift.
  const int extra = k->modifiers == shiftBit ? ctrlBit : k->modifiers;
  return {length, withModifiers(k->key, modifiers | extra)};
}

Sequence decodeEscape(std::string_view text) {
  if (text.size() < 2) return {};
  const char next = text[1];
  if (next == '[') return decodeCsi(text);
  if (next == 'O') return decodeSs3(text);
  if (next == escape) {
    // Alt with a key that is itself a sequence (ESC ESC [ A), or Esc pressed twice.
    if (text.size() < 3) return {};
    if (text[2] != '[' && text[2] != 'O') return {1, key(keys::esc)};
    const Sequence inner = decodeEscape(text.substr(1));
    if (inner.length == 0) return {};
    return {inner.length + 1, inner.key ? std::optional(withAlt(*inner.key)) : std::nullopt};
  }
  if (next >= 0x20 && next < 0x7F) return {2, altCharacter(next)};
  return {1, key(keys::esc)};  // Esc followed by a control byte: two keys
}

}  // namespace

std::size_t KeyDecoder::decodeOne(std::string_view text, std::vector<DecodedKey>& out) const {
  const auto byte = static_cast<std::uint8_t>(text[0]);
  if (byte == 0x1B) {
    const Sequence sequence = decodeEscape(text);
    if (sequence.length && sequence.key) out.push_back(*sequence.key);
    return sequence.length;
  }
  if (byte < 0x20 || byte == 0x7F) {
    out.push_back(controlKey(byte));
    return 1;
  }
  if (byte < 0x80) {
    out.push_back(key(byte));
    return 1;
  }
  char32_t character = byte;
  int length = 1;
  if (utf8_) {
    length = decodeUtf8(text, character);
    if (length == 0) return 0;
    if (length < 0) return 1;  // a stray byte: nothing typed
  }
  if (const int code = unicodeToCp437(character); code > 0) out.push_back(key(static_cast<KeyCode>(code)));
  return static_cast<std::size_t>(length);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<DecodedKey>& out) {
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t used = decodeOne(std::string_view(pending_).substr(at), out);
    if (used == 0) break;
    at += used;
  }
  pending_.erase(0, at);
}

void KeyDecoder::timeout(std::vector<DecodedKey>& out) {
  if (pending_.empty()) return;
  if (pending_[0] != escape) {
    pending_.clear();
    return;
  }
  out.push_back(key(keys::esc));
  const std::string rest = pending_.substr(1);
  pending_.clear();
  feed(rest, out);
}

}  // namespace platform
