#pragma once
// Runs a piece of a test in a forked child that the platform's fault seam may end as a crash
// (platform/file_fault.h), so that the test can then look at the files the crash left. Use from
// a test that runs no other threads at the time.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/file_fault.h"

namespace selvane::testing {

// Runs `work` (which arms the seam) in a forked child; true when the child ended at a crash.
inline bool CrashedChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      work();
    } catch (...) {
    }
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == file_fault::kCrashStatus;
}

}  // namespace selvane::testing
