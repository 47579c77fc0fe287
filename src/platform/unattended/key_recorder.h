// Recording a run's keys (--record-keys FILE) as a key script that --keys replays to the same screens.
//
// The recorder watches the keyboard's calls: where each key entered the BIOS buffer, relative to the
// installer's looks at it (a wait, a read of type-ahead, a peek), is what decides what the installer
// saw, so that is what is written. Keys that came during a wait are typed there (several at once as a
// group); keys that came while the installer worked join the group still in the buffer when every look
// since saw it non-empty (the "Esc during a copy" case), and are otherwise written with <Later N>, for
// the installer's N-th look since its last wait. Platform keys are written as their actions
// (<Insert A 2>, <Eject A>, <ScrollLock>). A new line, with a comment of the first words of the
// screen's title row, starts at each wait on a screen whose text changed beyond the cursor's row;
// keys the installer flushed are named in a comment (they stay in the script, so the replay reads
// and flushes them too).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/keystroke_buffer.h"
#include "platform/video.h"

namespace platform {

class KeyRecorder final : public KeyboardRecorder {
 public:
  explicit KeyRecorder(const Video& video) : video_(video) {}
  ~KeyRecorder() override;
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // Creates FILE; false (errno set) when it cannot.
  bool open(const std::string& path);
  // Writes what is still held back and closes the file. Idempotent.
  void finish();

  void waitStarts() override;
  void waitEnds(const KeystrokeBuffer& buffer) override;
  void looked(const KeystrokeBuffer& buffer, bool peek) override;
  void took(KeyCode key) override;
  void acted(const std::string& action) override;

 private:
  void arrived(const KeystrokeBuffer& buffer, int later);
  void closeGroup();
  void noteFlushed();
  void write(const std::string& text);
  bool screenChanged();

  const Video& video_;
  std::FILE* file_ = nullptr;
  bool lineStarted_ = false;
  int calls_ = 0;           // the installer's looks at the keyboard since its last wait
  std::size_t known_ = 0;   // keys in the buffer whose arrival is written or held in the group
  bool groupOpen_ = false;  // a group still in the buffer that later keys may join
  int groupLater_ = 0;
  std::vector<KeyCode> group_;
  std::vector<std::string> actions_;  // platform actions since the installer last looked
  // The flush: a peek that saw a key, the read of it, and another peek.
  bool peekSawKey_ = false;
  bool readAfterPeek_ = false;
  bool tookAfterPeek_ = false;
  KeyCode lastTaken_ = 0;
  std::vector<KeyCode> flushed_;
  bool seenScreen_ = false;
  std::array<std::string, Video::rows> screen_;
};

}  // namespace platform
