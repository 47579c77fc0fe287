// DOS dates and times as the host's local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/dos/dos_host.h"

namespace {

// Sets TZ for the test and puts back what it was.
class Zone {
 public:
  explicit Zone(const char* zone) {
    if (const char* before = std::getenv("TZ")) before_ = before;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~Zone() {
    if (before_) {
      ::setenv("TZ", before_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  std::optional<std::string> before_;
};

// The same DOS date and time asked twice in a row, and again once the zone has changed: each answer is
// that zone's, though the host's zone file is not looked at again for a repeated question.
TEST(DosTime, AStampIsReadInTheZoneInForceWhenItIsAsked) {
  const std::uint16_t date = (14 << 9) | (6 << 5) | 15;  // 15 June 1994
  const std::uint16_t time = (13 << 11) | (20 << 5) | 29;  // 13:20:58
  constexpr std::int64_t utc = 771686458;                   // 1994-06-15 13:20:58 UTC
  struct Case {
    const char* zone;
    std::int64_t seconds;
  } cases[] = {
      {"UTC0", utc},
      {"UTC0", utc},
      {"EST5", utc + 5 * 3600},
      {"EST5", utc + 5 * 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", utc - 2 * 3600},  // summer time
      {"UTC0", utc},
  };
  for (const Case& c : cases) {
    Zone zone(c.zone);
    EXPECT_EQ(platform::fromDosDateTime(date, time), c.seconds) << c.zone;
    std::uint16_t gotDate = 0, gotTime = 0;
    platform::toDosDateTime(c.seconds, gotDate, gotTime);
    EXPECT_EQ(gotDate, date) << c.zone;
    EXPECT_EQ(gotTime, time) << c.zone;
  }
}

}  // namespace
