#include "platform/unattended/key_recorder.h"

#include "platform/unattended/key_script.h"
#include "platform/unattended/screen_log.h"

namespace platform {

namespace {

// The first words of the first row that has any, for the comment above a wait.
std::string titleWords(const Video& video) {
  constexpr std::size_t mostWords = 6, longest = 48;
  for (int row = 0; row < Video::rows; ++row) {
    std::string text = screenRowText(video, row), words;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size() && count < mostWords;) {
      const std::size_t start = text.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      const std::size_t end = std::min(text.find(' ', start), text.size());
      const std::string word = text.substr(start, end - start);
      if (!words.empty() && words.size() + 1 + word.size() > longest) break;
      words += (words.empty() ? "" : " ") + word;
      ++count;
      at = end;
    }
    if (!words.empty()) return words;
  }
  return "a blank screen";
}

}  // namespace

KeyRecorder::~KeyRecorder() {
  finish();
}

bool KeyRecorder::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return false;
  write("# Keys recorded by kfinstal --record-keys. Replay them with --keys and the same drives.\n");
  return true;
}

void KeyRecorder::write(const std::string& text) {
  if (!file_) return;
  std::fputs(text.c_str(), file_);
  std::fflush(file_);  // a run cut short leaves every key so far
  lineStarted_ = !text.empty() && text.back() != '\n';
}

void KeyRecorder::closeGroup() {
  if (!groupOpen_) return;
  groupOpen_ = false;
  std::string text = groupLater_ > 0 ? "<Later " + std::to_string(groupLater_) + ">" : "";
  if (group_.size() == 1) {
    text += keySpelling(group_[0]);
  } else {
    text += '[';
    for (KeyCode key : group_) text += keySpelling(key);
    text += ']';
  }
  group_.clear();
  write(text);
}

void KeyRecorder::noteFlushed() {
  if (flushed_.empty()) return;
  closeGroup();
  // A tab, not spaces: spaces are keys.
  std::string text = lineStarted_ ? "\t# flushed: " : "# flushed: ";
  for (KeyCode key : flushed_) text += keySpelling(key);
  flushed_.clear();
  write(text + "\n");
}

// The screen's text beyond the cursor's row: typing into a field or moving a bar does not change it.
bool KeyRecorder::screenChanged() {
  const int cursorRow = video_.cursorVisible() ? video_.cursorRow() : -1;
  bool changed = !seenScreen_;
  for (int row = 0; row < Video::rows; ++row) {
    std::string text = screenRowText(video_, row);
    if (row != cursorRow && text != screen_[static_cast<std::size_t>(row)]) changed = true;
    screen_[static_cast<std::size_t>(row)] = std::move(text);
  }
  seenScreen_ = true;
  return changed;
}

// Keys in `buffer` beyond those already known came since the installer last looked.
void KeyRecorder::arrived(const KeystrokeBuffer& buffer, int later) {
  const bool stillInBuffer = known_ > 0;
  if (!actions_.empty()) {
    closeGroup();
    for (const std::string& action : actions_)
      write((later > 0 ? "<Later " + std::to_string(later) + ">" : std::string()) + action);
    actions_.clear();
  }
  if (buffer.size() > known_) {
    // Joining a group still in the buffer changes nothing the installer saw: every look since found
    // the buffer non-empty, with the same key at its front.
    if (!(groupOpen_ && stillInBuffer)) {
      closeGroup();
      groupOpen_ = true;
      groupLater_ = later;
    }
    for (std::size_t i = known_; i < buffer.size(); ++i) group_.push_back(buffer.at(i));
  } else if (!stillInBuffer) {
    closeGroup();
  }
  known_ = buffer.size();
}

void KeyRecorder::waitStarts() {
  tookAfterPeek_ = readAfterPeek_ = peekSawKey_ = false;
  noteFlushed();
  closeGroup();
  if (screenChanged()) write(std::string(lineStarted_ ? "\n" : "") + "# " + titleWords(video_) + "\n");
  calls_ = 0;
}

void KeyRecorder::waitEnds(const KeystrokeBuffer& buffer) {
  known_ = 0;
  arrived(buffer, 0);
  calls_ = 0;
}

void KeyRecorder::looked(const KeystrokeBuffer& buffer, bool peek) {
  ++calls_;
  arrived(buffer, calls_);
  if (peek) {
    if (tookAfterPeek_) flushed_.push_back(lastTaken_);
    tookAfterPeek_ = false;
    peekSawKey_ = !buffer.empty();
    if (buffer.empty()) noteFlushed();
  } else {
    readAfterPeek_ = peekSawKey_;
    peekSawKey_ = false;
  }
}

void KeyRecorder::took(KeyCode key) {
  if (known_ > 0) --known_;
  tookAfterPeek_ = readAfterPeek_;
  readAfterPeek_ = false;
  lastTaken_ = key;
}

void KeyRecorder::acted(const std::string& action) {
  // Diskettes changed again before the installer looked: only the last change can matter to it.
  const auto diskette = [](const std::string& text) {
    return text.starts_with("<Insert ") || text.starts_with("<Eject ");
  };
  if (diskette(action) && !actions_.empty() && diskette(actions_.back()) &&
      actions_.back().substr(actions_.back().find(' '), 2) == action.substr(action.find(' '), 2))
    actions_.pop_back();
  actions_.push_back(action);
}

void KeyRecorder::finish() {
  if (!file_) return;
  noteFlushed();
  closeGroup();
  for (const std::string& action : actions_) write(action);  // after the last look: no effect, kept
  actions_.clear();
  write(std::string(lineStarted_ ? "\n" : "") + "# the end of the run\n");
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace platform
