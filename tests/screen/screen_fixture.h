// The screen tests' fixture: a small machine (memory display, queued keyboard that fails the test when
// it runs dry, a DOS that refuses everything: the screen layer needs none), the screen layer reset and
// set up, a table of "&&" labels the entry points can find, and a copy of the display taken each time
// a key is read, so a test can look at a dialog that is gone again by the time the call returns.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/keystroke_buffer.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace screentest {

class NoDos : public platform::Dos {
 public:
  using Result = platform::DosResult;
  static Result refused() { return Result::failure(platform::dosErrors::invalidFunction); }

  std::uint16_t version() override { return 0x0005; }
  std::uint8_t currentDrive() override { return 2; }
  void selectDrive(std::uint8_t) override {}
  Result currentDirectory(std::uint8_t, std::string&) override { return refused(); }
  Result setCurrentDirectory(std::string_view) override { return refused(); }
  Result ioctlIsRemote(std::uint8_t, bool&) override { return refused(); }
  Result open(std::string_view, platform::OpenAccess, platform::FileHandle&) override { return refused(); }
  Result create(std::string_view, std::uint8_t, platform::FileHandle&) override { return refused(); }
  Result close(platform::FileHandle) override { return refused(); }
  Result read(platform::FileHandle, void*, std::size_t, std::size_t&) override { return refused(); }
  Result write(platform::FileHandle, const void*, std::size_t, std::size_t&) override { return refused(); }
  Result seek(platform::FileHandle, std::int32_t, platform::SeekOrigin, std::uint32_t&) override {
    return refused();
  }
  Result commit(platform::FileHandle) override { return refused(); }
  Result getFileTime(platform::FileHandle, std::uint16_t&, std::uint16_t&) override { return refused(); }
  Result setFileTime(platform::FileHandle, std::uint16_t, std::uint16_t) override { return refused(); }
  Result findFirst(std::string_view, std::uint8_t, platform::FindData&) override { return refused(); }
  Result findNext(platform::FindData&) override { return refused(); }
  Result getAttributes(std::string_view, std::uint8_t&) override { return refused(); }
  Result setAttributes(std::string_view, std::uint8_t) override { return refused(); }
  Result makeDirectory(std::string_view) override { return refused(); }
  Result removeDirectory(std::string_view) override { return refused(); }
  Result deleteFile(std::string_view) override { return refused(); }
  Result rename(std::string_view, std::string_view) override { return refused(); }
  bool verify() override { return false; }
  void setVerify(bool) override {}
  Result freeSpace(std::uint8_t, platform::FreeSpace&) override { return refused(); }
  const std::vector<std::string>& environment() override { return environment_; }
  platform::CriticalErrorHandler setCriticalErrorHandler(platform::CriticalErrorHandler handler) override {
    std::swap(handler, handler_);
    return handler;
  }
  const platform::CriticalErrorHandler& criticalErrorHandler() const override { return handler_; }

 private:
  std::vector<std::string> environment_;
  platform::CriticalErrorHandler handler_;
};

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

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    platform::installMachine(&machine_);
    keyboard_.onEmpty = [this] {
      if (!fed_.empty()) {
        keyboard_.push(fed_.front());
        fed_.erase(fed_.begin());
        return;
      }
      ADD_FAILURE() << "a key is awaited and none is queued\n" << dump();
    };
    screen::resetScreenLayer();
    screen::setTextResolver(&resolveLabel);
    screen::initScreen();
    keyboard().addObserver([this](platform::KeyboardEvent event) {
      if (event != platform::KeyboardEvent::peek) shots.push_back(video());
    });
  }
  ~ScreenTest() override {
    screen::resetScreenLayer();
    labelTexts().clear();
    platform::installMachine(nullptr);
  }

  void TearDown() override { EXPECT_TRUE(fed_.empty()) << fed_.size() << " fed keys were never read"; }

  platform::Video& video() { return video_; }
  platform::QueueKeyboard& keyboard() { return keyboard_; }
  // Keys straight into the keystroke buffer (typed ahead)...
  void pushKeys(std::initializer_list<platform::KeyCode> keys) { keyboard_.push(keys); }
  // ...or handed over one at a time, each when a key is awaited with an empty buffer, so that a
  // flush before the first read throws none of them away.
  void feedKeys(const std::vector<platform::KeyCode>& keys) {
    fed_.insert(fed_.end(), keys.begin(), keys.end());
  }

  // The display as text rows, for failure messages.
  static std::string dumpOf(const platform::Video& v) {
    std::string rows;
    for (int row = 0; row < platform::Video::rows; ++row) {
      rows += '|';
      for (int column = 0; column < platform::Video::columns; ++column) {
        const std::uint8_t c = v.charAt(row, column);
        rows += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
      }
      rows += "|\n";
    }
    return rows;
  }
  std::string dump() { return dumpOf(video_); }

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
  platform::Video video_;
  platform::QueueKeyboard keyboard_;
  NoDos dos_;
  platform::Machine machine_{video_, keyboard_, dos_};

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
