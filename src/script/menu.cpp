// "S": a menu built from the script, shown in the selection list; the chosen entry's label is where the
// script goes on, and leaving with Esc goes through the branch block after the entries.
#include <algorithm>
#include <new>
#include <vector>

#include "screen/form.h"
#include "screen/list.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/commands.h"
#include "script/engine.h"

namespace script {

namespace {

struct MenuEntries {
  std::vector<const char*> texts;
  std::vector<const char*> details;  // each at the "{" of its detail block
  std::vector<ScriptPos> targets;    // noPos: the label does not exist
};

// One less than the lines from the "{" to the first "}": with the "}" opening its own line, that is
// the number of entry lines. Never negative: an empty entry block is an empty list.
int countEntries(ScriptPos brace) {
  int lineFeeds = 0;
  for (ScriptPos at = brace; at < blockEnd() && scriptChar(at) != '}'; ++at)
    if (scriptChar(at) == '\n') ++lineFeeds;
  return std::max(0, 1 + lineFeeds - 2);
}

void readEntries(MenuEntries& menu, int count) {
  try {
    menu.texts.resize(count);
    menu.details.resize(count);
    menu.targets.resize(count);
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  currentPos = nextLine(currentPos);
  for (int entry = 0; entry < count; ++entry) {
    currentPos = nextWord(currentPos);
    menu.texts[entry] = scriptAt(labelText(requireLabel(LabelKind::EntryText, currentPos)));
    currentPos = nextWord(currentPos);
    menu.details[entry] = scriptAt(nextBrace(requireLabel(LabelKind::EntryDetail, currentPos)));
    currentPos = nextWord(currentPos);
    menu.targets[entry] = findLabel(LabelKind::Jump, currentPos);
    currentPos = nextLine(currentPos);
  }
}

}  // namespace

void commandMenu() {
  currentPos = nextWord(currentPos);
  const char* caption = nullptr;
  if (scriptChar(currentPos) != '{') {
    caption = scriptAt(labelText(requireLabel(LabelKind::Text, currentPos)));
    currentPos = nextBrace(currentPos);
  }
  const int count = countEntries(currentPos);
  MenuEntries menu;
  readEntries(menu, count);

  screen::openList(menu.texts.data(), nullptr, menu.details.data(), count, '\r');
  if (caption) {
    screen::setColour(5);
    screen::moveTo(screen::formAnchorRow + 2, screen::listLeftColumn);
    screen::printLine(caption, '\r', 72);
  }
  const int result =
      screen::runList(menu.texts.data(), nullptr, menu.details.data(), count, screen::beepKeyHandler, '\r');
  if (result >= 1) {
    const ScriptPos target = result <= count ? menu.targets[result - 1] : noPos;
    if (target == noPos) corrupted();
    currentPos = target;
  } else {
    screen::lastEvent = screen::EventEscape;
    followBranch(currentPos, "");
  }
}

}  // namespace script
