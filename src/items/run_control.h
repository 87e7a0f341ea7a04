#pragma once
// The run-control settings of a task: a time limit for each run, retries of a failed run after
// a delay that doubles with each attempt, and the tasks it waits for ("After"). Their bounds,
// the text forms the tools, the update requests and the store share ("90m", "1:42,2:7"), and
// the wait before each retry. Pure values and functions; safe from any thread.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

// The longest time limit: 100 days. 0 means none.
inline constexpr int32_t kMaxTimeLimitSeconds = 100 * 86400;
// The most retries after a failed run.
inline constexpr int32_t kMaxRetries = 10;
// The longest first retry delay, and the longest any doubled delay becomes: one day.
inline constexpr int32_t kMaxRetryDelaySeconds = 86400;
inline constexpr int32_t kMaxRetryWaitSeconds = 86400;
// The most tasks one task waits for; the list's text fits one update value.
inline constexpr std::size_t kMaxAfterTasks = 16;
inline constexpr std::size_t kMaxAfterTextLength = 255;
// How long a run past its time limit is given to stop after SIGTERM before it is killed.
inline constexpr int32_t kTimeLimitGraceSeconds = 10;

// One task named by its queue and id. Intentionally copyable.
struct TaskRef {
  int32_t queueId = 0;
  int32_t taskId = 0;
  friend auto operator<=>(const TaskRef&, const TaskRef&) = default;
};

// The settings and the retry state of one task. Intentionally copyable.
struct RunControl {
  int32_t timeLimit = 0;   // seconds a run may last; 0: no limit
  int32_t retries = 0;     // further attempts after a failed run
  int32_t retryDelay = 0;  // seconds before the first retry; doubled for each one after
  std::vector<TaskRef> after;
  // Retries made so far: 0 for the first run.
  int32_t attempt = 0;
  // The earliest date and time (local, packed) the pending retry starts; 0: none pending.
  int32_t retryDate = 0;
  int32_t retryTime = 0;
  // Nothing set: the task document holds no run-control element.
  bool Empty() const { return *this == RunControl{}; }
  friend bool operator==(const RunControl&, const RunControl&) = default;
};

bool ValidTimeLimit(int32_t seconds);
bool ValidRetries(int32_t retries);
bool ValidRetryDelay(int32_t seconds);

// The wait before retry number `attempt` (1 for the first): the delay doubled for each attempt
// after the first, at most kMaxRetryWaitSeconds.
int32_t RetryWaitSeconds(int32_t delay, int32_t attempt);

// "1:42,2:7": queue:task pairs, comma-separated, no blanks; empty for none.
std::string AfterText(const std::vector<TaskRef>& after);
// Reads an After text: at most kMaxAfterTasks pairs of positive ids, each named once, within
// kMaxAfterTextLength. Blanks around the pairs are allowed. False with a reason otherwise.
bool ParseAfterText(std::string_view text, std::vector<TaskRef>& after,
                    std::string* error = nullptr);

}  // namespace selvane
