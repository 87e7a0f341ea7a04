#pragma once
// Waits in end-to-end tests for something another process does: asks again and again, with a
// short pause, until it holds or a deadline passes, so a test waits only as long as it must.

#include <chrono>
#include <thread>

namespace selvane::testing {

// Whether `holds()` answered true before `limit` passed; it is asked every `every`, and once
// more at the deadline.
template <typename Condition>
bool Eventually(Condition holds, std::chrono::milliseconds limit,
                std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace selvane::testing
