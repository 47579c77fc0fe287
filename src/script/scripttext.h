// The installation script in memory: the whole file in one zero-filled block, its three regions, the
// five label indexes, and the scanning operations every command uses. The script is scanned in place,
// never parsed into structures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace script {

using ScriptPos = std::uint16_t;
inline constexpr ScriptPos noPos = 0xFFFF;  // "none": never a valid position (the block is < 65,513 bytes)

inline constexpr int maxScriptBlock = 65512;
inline constexpr int maxScriptSize = 65504;
inline constexpr int labelIndexSlots = 256;

enum class LabelKind { Jump = 0, Text = 1, Help = 2, EntryText = 3, EntryDetail = 4 };

// A label is a line that starts with its kind's character twice ("@@install"): jump labels in the
// command section, the others in the text section.
struct LabelPrefix {
  char prefix;
  LabelKind kind;
};
inline constexpr LabelPrefix labelPrefixes[] = {
    {'@', LabelKind::Jump},         // go-to, branch, menu and alternate targets
    {'&', LabelKind::Text},         // screens, prompts, captions, header and footer texts
    {'%', LabelKind::Help},         // help texts
    {'$', LabelKind::EntryText},    // menu entry texts
    {'^', LabelKind::EntryDetail},  // menu entry details
};
constexpr char labelPrefix(LabelKind kind) {
  for (const LabelPrefix& entry : labelPrefixes)
    if (entry.kind == kind) return entry.prefix;
  return '\0';
}

struct LabelIndex {
  std::vector<ScriptPos> entries;  // label line positions in file order
};

// Bytes after the block that stop every scan the screen layer makes over a pointer into the script
// (a NUL, a CR, a "}"), so a script that ends inside a line or a block is never read past its end.
inline constexpr int scriptGuardSize = 16;

struct ScriptStore {
  std::vector<char> text;  // the block (size rounded up to 16, zero-filled beyond the file) + the guard
  std::uint16_t fileSize = 0;
  std::uint16_t blockSize = 0;  // positions at or beyond this lie outside the script
  ScriptPos commandEnd = noPos;
  ScriptPos textStart = noPos;
  ScriptPos textEnd = noPos;
  LabelIndex labels[5];
  std::string loadedFrom;  // the DOS path the script was found under ("" for a script given in memory)
};

extern ScriptStore scriptStore;

inline char* scriptAt(ScriptPos pos) {
  return scriptStore.text.data() + pos;
}
inline char scriptChar(ScriptPos pos) {
  return pos < scriptStore.blockSize ? scriptStore.text[pos] : '\0';
}
inline ScriptPos blockEnd() {
  return scriptStore.blockSize;
}
ScriptPos positionOf(const char* pointer);

// Loads from a file (through the path search) and indexes; every failure is fatal.
void loadScript();
// For tests and tools: takes the bytes as the file's content (same size and zero-fill rules).
void setScriptBytes(const std::vector<char>& bytes);
void indexLabels();
void loadUiStrings();

ScriptPos findLabel(LabelKind kind, ScriptPos nameToken);
ScriptPos findLabelByName(LabelKind kind, const char* nameToken);
ScriptPos labelText(ScriptPos label);
ScriptPos nextLine(ScriptPos pos);
ScriptPos nextBrace(ScriptPos pos);
ScriptPos nextWord(ScriptPos pos);
std::int16_t readNumber(ScriptPos pos);
bool sameToken(const char* a, const char* b);
bool sameToken(ScriptPos a, ScriptPos b);
ScriptPos findCommandMarker(ScriptPos start);
// The first text line of the "&&" label named by `nameToken`, or nullptr: the screen layer's resolver.
const char* resolveScriptText(const char* nameToken);

}  // namespace script
