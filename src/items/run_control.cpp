/*
 * Checks run-control settings against their bounds, computes the doubling wait before each retry,
 * and converts the After list between task references and its "queue:task" text. ParseAfterText
 * trims each pair with Trimmed and reads both ids with ReadId. It reports reasons through Fail,
 * which writes only when the caller passed a string.
 */
#include "items/run_control.h"

#include <algorithm>
#include <charconv>

namespace selvane {
namespace {

// Reads a positive id that fills `text`.
bool ReadId(std::string_view text, int32_t& id) {
  // The whole text must be the number: "42x" fails the end check, and "0" or "-3" fails id > 0.
  // Empty text fails inside from_chars, before text[0] is read.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && end == text.data() + text.size() && id > 0 && text[0] != '+';
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  // Only blanks and tabs are trimmed, e.g. " 1:42\t" becomes "1:42".
  return text.substr(first, last - first + 1);
}

bool Fail(std::string* error, std::string why) {
  if (error != nullptr) *error = std::move(why);
  return false;
}

}  // namespace

bool ValidTimeLimit(int32_t seconds) { return seconds >= 0 && seconds <= kMaxTimeLimitSeconds; }
bool ValidRetries(int32_t retries) { return retries >= 0 && retries <= kMaxRetries; }
bool ValidRetryDelay(int32_t seconds) { return seconds >= 0 && seconds <= kMaxRetryDelaySeconds; }

int32_t RetryWaitSeconds(int32_t delay, int32_t attempt) {
  // Negative delays count as 0. For example, delay 60 with attempt 3 gives 60, then 120, then 240.
  // Attempt 0 or 1 keeps 60. Delay 50000 with attempt 2 gives 100000, which is cut to 86400.
  int64_t wait = std::max(delay, 0);
  for (int32_t i = 1; i < attempt && wait < kMaxRetryWaitSeconds; ++i) wait *= 2;
  return static_cast<int32_t>(std::min<int64_t>(wait, kMaxRetryWaitSeconds));
}

std::string AfterText(const std::vector<TaskRef>& after) {
  std::string text;
  for (const TaskRef& ref : after) {
    if (!text.empty()) text += ',';
    text += std::to_string(ref.queueId) + ':' + std::to_string(ref.taskId);
  }
  return text;
}

bool ParseAfterText(std::string_view text, std::vector<TaskRef>& after, std::string* error) {
  after.clear();
  // The limit applies to the raw text, blanks included, before any parsing.
  if (text.size() > kMaxAfterTextLength) return Fail(error, "After List Too Long");
  if (Trimmed(text).empty()) return true;
  std::vector<TaskRef> read;
  while (true) {
    const auto comma = text.find(',');
    // For the last pair, comma is npos, so substr takes the rest of the text.
    const std::string_view pair = Trimmed(text.substr(0, comma));
    const auto colon = pair.find(':');
    TaskRef ref;
    if (colon == std::string_view::npos || !ReadId(pair.substr(0, colon), ref.queueId) ||
        !ReadId(pair.substr(colon + 1), ref.taskId)) {
      // An empty pair, as in "1:2,,3:4" or after a trailing comma, fails here.
      return Fail(error, "After Entry \"" + std::string(pair) + "\" Is Not Queue:Task");
    }
    if (std::find(read.begin(), read.end(), ref) != read.end()) {
      return Fail(error, "After Names Task # " + std::to_string(ref.taskId) + " on Queue # " +
                             std::to_string(ref.queueId) + " Twice");
    }
    read.push_back(ref);
    // Checked after the push, so the seventeenth pair fails.
    if (read.size() > kMaxAfterTasks) {
      return Fail(error, "After Names More Than " + std::to_string(kMaxAfterTasks) + " Tasks");
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // `after` was cleared on entry, so every failure leaves the caller an empty list, never a
  // partial one.
  after = std::move(read);
  return true;
}

}  // namespace selvane
