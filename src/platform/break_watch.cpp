#include "platform/break_watch.h"

namespace platform {

// Refusals too old to count are let go, so a user who presses Ctrl-C now and then keeps none.
void BreakWatch::forgetBefore(Clock::time_point now) {
  while (!refused_.empty() && now - refused_.front() > window) refused_.pop_front();
}

void BreakWatch::dropped(Clock::time_point at) {
  forgetBefore(at);
  refused_.push_back(at);
}

void BreakWatch::taken(bool looked, unsigned bells, Clock::time_point now) {
  nextCall(bells);
  forgetBefore(now);
  // A keyboard fed without typed() (a test's queue) has no arrival time: the key arrives as it is taken.
  const Clock::time_point at = unread_.empty() ? now : unread_.front();
  if (!unread_.empty()) unread_.pop_front();
  if (looked)
    refused_.push_back(at);
  else
    taken_ = Taken{at, bells};
}

void BreakWatch::nextCall(unsigned bells) {
  if (!taken_) return;
  if (bells != taken_->bells)
    refused_.push_back(taken_->at);
  else
    refused_.clear();
  taken_.reset();
}

bool BreakWatch::brokenOff(Clock::time_point now, bool countUnread) const {
  int count = 0;
  for (const Clock::time_point at : refused_)
    if (now - at <= window) ++count;
  if (countUnread)
    for (const Clock::time_point at : unread_)
      if (now - at <= window) ++count;
  return count >= breaksToLeave;
}

}  // namespace platform
