// The screen tests' fixture: the test machine with the screen layer reset and set up, a table of "&&"
// labels the entry points can find, keys handed over one at a time as they are awaited, and a copy of
// the display taken each time a key is read, so a test can look at a dialog that is gone again by the
// time the call returns.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/installer.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "support/machine_test.h"

namespace screentest {

// Script text lines as the script holds them: each line ended by CR LF.
inline std::string lines(std::initializer_list<const char*> texts) {
  std::string block;
  for (const char* text : texts) block += std::string(text) + "\r\n";
  return block;
}

// A text block as a label's text: its lines, then "}".
inline std::string block(std::initializer_list<const char*> texts) {
  return lines(texts) + "}\r\n";
}

class ScreenTest : public kftest::MachineTest {
 protected:
  ScreenTest() {
    keyboard().onEmpty = [this] {
      if (!fed_.empty()) {
        keyboard().push(fed_.front());
        fed_.erase(fed_.begin());
        return;
      }
      ADD_FAILURE() << "a key is awaited and none is queued\n" << kftest::screenDump();
    };
    app::resetInstaller();
    screen::setTextResolver(&resolveLabel);
    screen::initScreen();
    keyboard().addObserver([this](platform::KeyboardEvent event) {
      if (event != platform::KeyboardEvent::peek) shots.push_back(video());
    });
  }
  ~ScreenTest() override {
    app::resetInstaller();
    labelTexts().clear();
  }

  void TearDown() override { EXPECT_TRUE(fed_.empty()) << fed_.size() << " fed keys were never read"; }

  // Keys go straight into the keystroke buffer with pushKeys (typed ahead), or are handed over one at a time,
  // each when a key is awaited with an empty buffer, so that a flush before the first read throws none of
  // them away.
  void feedKeys(const std::vector<platform::KeyCode>& keys) {
    fed_.insert(fed_.end(), keys.begin(), keys.end());
  }

  // The display as text rows, for failure messages.
  static std::string dumpOf(const platform::Video& v) { return kftest::screenDump(v); }
  std::string dump() { return dumpOf(video()); }

  void useMonochrome() {
    video().setKind(platform::DisplayKind::Monochrome);
    screen::initScreen();
  }

  static void defineLabel(const std::string& name, const std::string& text) { labelTexts()[name] = text; }

  // Cells as code page 437 bytes, from the live display or from a copy.
  std::string text(int row, int column, int count) { return textIn(video(), row, column, count); }
  static std::string textIn(const platform::Video& v, int row, int column, int count) {
    std::string cells;
    for (int i = 0; i < count; ++i) cells += static_cast<char>(v.charAt(row, column + i));
    return cells;
  }
  int attr(int row, int column) { return video().attrAt(row, column); }
  // The attribute all cells of the range share, or -1.
  static int uniformIn(const platform::Video& v, int row, int column, int count) {
    const int first = v.attrAt(row, column);
    for (int i = 1; i < count; ++i)
      if (v.attrAt(row, column + i) != first) return -1;
    return first;
  }
  int uniform(int row, int column, int count) { return uniformIn(video(), row, column, count); }

  void fillScreen(std::uint8_t character, std::uint8_t attribute) {
    auto& cells = video().buffer();
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = character;
      cells[i + 1] = attribute;
    }
  }

  bool cursorParked() { return video().cursorRow() == 80 && video().cursorColumn() == 25; }

  // The display as it was when each key was read (or waited for), in order.
  std::vector<platform::Video> shots;

 private:
  std::vector<platform::KeyCode> fed_;

  static std::map<std::string, std::string>& labelTexts() {
    static std::map<std::string, std::string> texts;
    return texts;
  }
  static const char* resolveLabel(const char* name) {
    auto it = labelTexts().find(name);
    return it == labelTexts().end() ? nullptr : it->second.c_str();
  }
};

}  // namespace screentest
