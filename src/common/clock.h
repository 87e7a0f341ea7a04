#pragma once
// The process-wide clock. TodayPacked and NowPacked (date_routines.h) read the local date and
// time only through it, so tests replace it with a fake (tests/support/fake_clock.h).
// SetClock and Now may be called from any thread; a replaced clock must outlive its use.

#include <cstdint>

namespace selvane {

// A local calendar date and time of day.
struct LocalDateTime {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() const = 0;
};

// The clock now in use: the system's local time unless replaced.
const Clock& CurrentClock();

// Milliseconds of the system's monotonic clock, for how long something has lasted (a run's time
// limit); it does not jump with the local time. Not replaced by tests.
int64_t SteadyMilliseconds();

// Replaces the clock; nullptr restores the system clock. Returns the clock replaced.
// "*clock" must outlive its use as the current clock.
const Clock* SetClock(const Clock* clock);

}  // namespace selvane
