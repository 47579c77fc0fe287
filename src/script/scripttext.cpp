/*
 * Holds the installation script as one block of text and answers lookups by scanning it from
 * 16-bit positions. Bytes from disk or from memory both enter through storeBytes; indexLabels must
 * follow before a label can be found, and loadUiStrings comes after that because it uses the index
 * and alters the text. Label lookups report a miss as noPos, while the line, brace and word scans
 * stop at blockEnd(). Pointers from scriptAt lead into the block itself, so they go stale when
 * storeBytes replaces it.
 */
#include "script/scripttext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "dosfile/drives.h"
#include "platform/machine.h"
#include "platform/dos/stream.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace script {

ScriptStore scriptStore;

namespace {

using screen::ScriptFault;

constexpr const char* scriptName = "KFINSTAL.SCR";

// A NUL first, so a NUL-terminated read stops at once; then a line end and a block end.
constexpr char guardBytes[scriptGuardSize] = {'\0', '\r', '\n', '}'};

bool endsToken(char c) {
  // A "}" ends a token too, so a name written right against a closing brace still matches.
  return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '}';
}

bool isBlank(char c) {
  // Unlike endsToken this leaves out "}" and NUL, so nextWord comes to rest on a closing brace
  // instead of skipping it.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Positions of the block as ints, so that stepping never wraps the 16-bit position.
int clampToBlock(int pos) {
  return std::min(pos, static_cast<int>(blockEnd()));
}

void storeBytes(const char* data, std::size_t size) {
  if (size == 0) screen::failScript(ScriptFault::Corrupted);
  // Rounds up to a multiple of 16: 1000 bytes become 1008. The largest size that passes is 65,504,
  // since 65,505 would round to 65,520, and so both sizes fit 16 bits below.
  const std::size_t rounded = (size + 15) / 16 * 16;
  // The block must fit one allocation of 65,512 bytes; with nothing indexed yet the out-of-memory
  // message cannot be found either, so this ends as a corrupted script.
  if (rounded > static_cast<std::size_t>(maxScriptBlock)) screen::failScript(ScriptFault::Corrupted);
  try {
    std::vector<char> text(rounded + scriptGuardSize, '\0');
    std::memcpy(text.data(), data, size);
    // The guard lies from blockSize on, outside the valid positions: scriptChar never returns it,
    // but a read through a raw pointer runs into it.
    std::memcpy(text.data() + rounded, guardBytes, scriptGuardSize);
    scriptStore.text = std::move(text);
  } catch (const std::bad_alloc&) {
    screen::failScript(ScriptFault::Corrupted);
  }
  scriptStore.fileSize = static_cast<std::uint16_t>(size);
  scriptStore.blockSize = static_cast<std::uint16_t>(rounded);
}

// The first "!!" at or after `from`, or noPos.
ScriptPos findSectionMarker(ScriptPos from) {
  // An int position lets pos + 1 be compared without wrapping. The marker may stand anywhere in a
  // line.
  for (int pos = from; pos + 1 < blockEnd(); ++pos)
    if (scriptStore.text[pos] == '!' && scriptStore.text[pos + 1] == '!') return static_cast<ScriptPos>(pos);
  return noPos;
}

void addLabel(LabelKind kind, ScriptPos pos) {
  scriptStore.labels[static_cast<int>(kind)].entries.push_back(pos);
}

bool indexFull(LabelKind kind) {
  // Tested after each addition, so the 256th label of a kind already fails and 255 is the most a
  // script can have.
  return scriptStore.labels[static_cast<int>(kind)].entries.size() >= labelIndexSlots;
}

bool startsWith(ScriptPos pos, char prefix) {
  return scriptChar(pos) == prefix && scriptChar(static_cast<ScriptPos>(pos + 1)) == prefix;
}

}  // namespace

ScriptPos positionOf(const char* pointer) {
  // The pointer must lead into the current block; the difference is cut to 16 bits without a
  // check.
  return static_cast<ScriptPos>(pointer - scriptStore.text.data());
}

void setScriptBytes(const std::vector<char>& bytes) {
  storeBytes(bytes.data(), bytes.size());
}

void loadScript() {
  const char* name = dosfile::findOnPath(scriptName);
  if (!name) screen::failScript(ScriptFault::CannotFind);
  scriptStore.loadedFrom = name;
  std::uint16_t openError = 0;
  std::unique_ptr<platform::Stream> file = platform::Stream::open(platform::dos(), name, "rb", openError);
  if (!file) screen::failScript(ScriptFault::CannotOpen);
  // Closes the file before the fault is reported.
  const auto failWith = [&file](ScriptFault fault) {
    file.reset();
    screen::failScript(fault);
  };
  if (file->seek(0, platform::SeekOrigin::start) != 0 || file->seek(0, platform::SeekOrigin::end) != 0)
    failWith(ScriptFault::CannotRead);
  const std::int32_t size = file->tell();
  if (size < 0 || file->seek(0, platform::SeekOrigin::start) != 0) failWith(ScriptFault::CannotRead);
  if (size == 0) failWith(ScriptFault::Corrupted);
  // Checked before the buffer is allocated, so an oversized file is never read.
  if (size > maxScriptSize) failWith(ScriptFault::Corrupted);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) failWith(ScriptFault::CannotRead);
  if (file->close() != 0) failWith(ScriptFault::CannotRead);
  storeBytes(bytes.data(), bytes.size());
}

void indexLabels() {
  for (LabelIndex& index : scriptStore.labels) index.entries.clear();
  scriptStore.commandEnd = findSectionMarker(0);
  if (scriptStore.commandEnd == noPos) screen::failScript(ScriptFault::Corrupted);
  // The text section starts behind the two marker characters: a "!!" at 900 gives 902. It runs up
  // to the second "!!".
  scriptStore.textStart = static_cast<ScriptPos>(scriptStore.commandEnd + 2);
  scriptStore.textEnd = findSectionMarker(scriptStore.textStart);
  if (scriptStore.textEnd == noPos) screen::failScript(ScriptFault::Corrupted);

  for (ScriptPos line = 0; line < scriptStore.commandEnd; line = nextLine(line)) {
    if (startsWith(line, labelPrefix(LabelKind::Jump))) addLabel(LabelKind::Jump, line);
    if (indexFull(LabelKind::Jump)) screen::failScript(ScriptFault::TooManyEntries);
  }
  for (ScriptPos line = scriptStore.textStart; line < scriptStore.textEnd; line = nextLine(line)) {
    for (const LabelPrefix& entry : labelPrefixes) {
      // Jump labels count only in the command section, so a text line that starts with "@@" is not
      // indexed.
      if (entry.kind == LabelKind::Jump) continue;
      if (startsWith(line, entry.prefix)) addLabel(entry.kind, line);
      if (indexFull(entry.kind)) screen::failScript(ScriptFault::TooManyEntries);
    }
  }
}

void loadUiStrings() {
  for (int number = 1; number <= screen::uiStringCount; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "&&strtab%02d", number);
    const ScriptPos label = findLabelByName(LabelKind::Text, name);
    if (label == noPos) screen::failScript(ScriptFault::Corrupted);
    const ScriptPos start = labelText(label);
    // Stop at a NUL too: two tables that share a block must not end a later line of the script.
    ScriptPos end = start;
    while (end < blockEnd() && scriptStore.text[end] != '\r' && scriptStore.text[end] != '\0') ++end;
    // Turns the line into a C string inside the block. nextLine looks for the CR overwritten here,
    // so from this line it would now run on past the following one; that is why the labels must be
    // indexed before.
    if (end < blockEnd()) scriptStore.text[end] = '\0';
    screen::uiStrings[number] = scriptAt(start);
  }
}

ScriptPos findLabel(LabelKind kind, ScriptPos nameToken) {
  // Names are compared with their prefix characters, and the first match in file order wins when a
  // name occurs twice.
  for (const ScriptPos entry : scriptStore.labels[static_cast<int>(kind)].entries)
    if (sameToken(entry, nameToken)) return entry;
  return noPos;
}

ScriptPos findLabelByName(LabelKind kind, const char* nameToken) {
  for (const ScriptPos entry : scriptStore.labels[static_cast<int>(kind)].entries)
    if (sameToken(scriptAt(entry), nameToken)) return entry;
  return noPos;
}

ScriptPos labelText(ScriptPos label) {
  // The text begins on the line after the "{", whether the brace stands on the label's line or
  // further down. Without any brace the result is blockEnd().
  return nextLine(nextBrace(label));
}

ScriptPos nextLine(ScriptPos pos) {
  if (pos >= blockEnd()) return blockEnd();
  // From a line feed only one step is needed; searching for the next CR from here would skip a
  // whole line.
  if (scriptStore.text[pos] == '\n') return static_cast<ScriptPos>(pos + 1);
  // Steps over the CR and the LF behind it: a CR at 100 gives 102.
  for (int at = pos; at < blockEnd(); ++at)
    if (scriptStore.text[at] == '\r') return static_cast<ScriptPos>(clampToBlock(at + 2));
  return blockEnd();
}

ScriptPos nextBrace(ScriptPos pos) {
  for (int at = pos; at < blockEnd(); ++at)
    if (scriptStore.text[at] == '{') return static_cast<ScriptPos>(at);
  return blockEnd();
}

ScriptPos nextWord(ScriptPos pos) {
  int at = pos;
  // A CR does not stop this loop, but the LF after it does, so words are found across line ends.
  // From the "J" of "J 1 @@x" the first call gives the "1" and the next the "@@x".
  while (at < blockEnd() &&
         !(scriptStore.text[at] == ' ' || scriptStore.text[at] == '\t' || scriptStore.text[at] == '\n'))
    ++at;
  while (at < blockEnd() && isBlank(scriptStore.text[at])) ++at;
  return static_cast<ScriptPos>(at);
}

std::int16_t readNumber(ScriptPos pos) {
  int at = pos;
  while (scriptChar(static_cast<ScriptPos>(at)) == ' ' || scriptChar(static_cast<ScriptPos>(at)) == '\t')
    ++at;
  // Text without digits gives 0. The value wraps at 16 bits and is then read as signed: "65535"
  // gives -1, which a caller must be ready to refuse, as screenRow does.
  std::uint16_t value = 0;
  for (char c = scriptChar(static_cast<ScriptPos>(at)); c >= '0' && c <= '9';
       c = scriptChar(static_cast<ScriptPos>(++at)))
    value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  return static_cast<std::int16_t>(value);
}

bool sameToken(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const bool aEnds = endsToken(*a), bEnds = endsToken(*b);
    // Both must end together, so "@@menu" does not match "@@menu2".
    if (aEnds || bEnds) return aEnds && bEnds;
    if (*a != *b) return false;
  }
}

bool sameToken(ScriptPos a, ScriptPos b) {
  for (;; ++a, ++b) {
    // scriptChar gives a NUL outside the block, so the comparison ends there at the latest.
    const char ca = scriptChar(a), cb = scriptChar(b);
    const bool aEnds = endsToken(ca), bEnds = endsToken(cb);
    if (aEnds || bEnds) return aEnds && bEnds;
    if (ca != cb) return false;
  }
}

ScriptPos findCommandMarker(ScriptPos start) {
  // Returns the position of the command letter, not of the marker: "##" at 40 gives 42. The search
  // stays in the command section, and a start of noPos finds nothing.
  for (int at = start; at + 1 < scriptStore.commandEnd; ++at)
    if (scriptStore.text[at] == '#' && scriptStore.text[at + 1] == '#') return static_cast<ScriptPos>(at + 2);
  return noPos;
}

const char* resolveScriptText(const char* nameToken) {
  const ScriptPos label = findLabelByName(LabelKind::Text, nameToken);
  return label == noPos ? nullptr : scriptAt(labelText(label));
}

}  // namespace script
