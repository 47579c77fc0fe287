// The installation script in memory: the whole file in one zero-filled block, its three regions, the
// five label indexes, and the scanning operations every command uses. The script is scanned in place,
// never parsed into structures.
#pragma once

#include <cstdint>
#include <vector>

namespace script {

using ScriptPos = std::uint16_t;
inline constexpr ScriptPos noPos = 0xFFFF;  // "none": never a valid position (the block is < 65,513 bytes)

inline constexpr int maxScriptBlock = 65512;
inline constexpr int maxScriptSize = 65504;
inline constexpr int labelIndexSlots = 256;

enum class LabelKind { Jump = 0, Text = 1, Help = 2, EntryText = 3, EntryDetail = 4 };

struct LabelIndex {
  std::vector<ScriptPos> entries;  // label line positions in file order
};

struct ScriptStore {
  std::vector<char> text;  // size rounded up to 16, zero-filled beyond the file
  std::uint16_t fileSize = 0;
  ScriptPos commandEnd = noPos;
  ScriptPos textStart = noPos;
  ScriptPos textEnd = noPos;
  LabelIndex labels[5];
};

extern ScriptStore scriptStore;

inline char* scriptAt(ScriptPos pos) { return scriptStore.text.data() + pos; }
inline char scriptChar(ScriptPos pos) {
  return pos < scriptStore.text.size() ? scriptStore.text[pos] : '\0';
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

void resetScriptStore();

}  // namespace script
