/*
 * Keeps the process's one set of run hooks, made on first use, and measures the seconds between
 * packed date and time pairs.
 */
#include "model/run_events.h"

#include "common/date_routines.h"

namespace selvane {

RunEvents& ProcessRunEvents() {
  static RunEvents events;
  return events;
}

double PackedSecondsBetween(int32_t fromDate, int32_t fromTime, int32_t toDate, int32_t toTime) {
  const auto hundredths = [](int32_t time) {
    return ((TimeHours(time) * 60 + TimeMinutes(time)) * 60 + TimeSeconds(time)) * 100 +
           TimeHundredths(time);
  };
  const double days = DateToDayNumber(toDate) - DateToDayNumber(fromDate);
  // Days count whole and times count in hundredths, so one day minus one second gives 86399.0.
  const double seconds = days * 86400.0 + (hundredths(toTime) - hundredths(fromTime)) / 100.0;
  return seconds > 0 ? seconds : 0.0;
}

}  // namespace selvane
