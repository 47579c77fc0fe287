// The way out of a script that traps the user. The installer cannot tell a wait that no key leaves, or
// a round of commands that never waits, from a slow screen; the virtual PC can: three Ctrl-Break
// within two seconds, none of which ended a wait (each left in the buffer, flushed, looked at and
// passed over, or answered by the bell), break the run off (status 130).
//
// The keyboard tells the watch each Ctrl-Break typed, each one the installer takes, and each later
// keyboard call (by then the bell has answered a refused key); the watch keeps the times.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace platform {

class BreakWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int breaksToLeave = 3;
  static constexpr Clock::duration window = std::chrono::seconds(2);

  // A Ctrl-Break goes into the keyboard buffer (or waits to go in).
  void typed(Clock::time_point at) { unread_.push_back(at); }
  // One the keyboard could not take at all: it never reached the installer.
  void dropped(Clock::time_point at);
  // The installer took the oldest unread Ctrl-Break. `looked`: a peek saw it first, so a flush or a
  // look for another key took it, not a wait. `bells`: the bells sounded so far.
  void taken(bool looked, unsigned bells, Clock::time_point now);
  // The installer calls the keyboard again: a Ctrl-Break that a wait took was refused if a bell has
  // sounded since; otherwise it ended the wait and the count starts again.
  void nextCall(unsigned bells);
  // Whether the user has broken off the run. `countUnread`: the installer is not waiting, so those
  // still in the buffer were left there.
  bool brokenOff(Clock::time_point now, bool countUnread) const;

 private:
  void forgetBefore(Clock::time_point now);

  std::deque<Clock::time_point> unread_;
  std::deque<Clock::time_point> refused_;
  struct Taken {
    Clock::time_point at;
    unsigned bells;
  };
  std::optional<Taken> taken_;
};

}  // namespace platform
