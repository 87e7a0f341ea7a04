// Measures the Event Log Viewer's work on two full log files (2,000,000 bytes each, about
// 30,000 events): loading both files, and one rebuild of the shown list for the default sort
// (date) and for the costliest one (message text, long keys). Prints milliseconds.
//
// Usage: logview_bench [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logviewer/log_records.h"
#include "model/logging_manager.h"

namespace {

namespace fs = std::filesystem;
using selvane::logview::EventLog;

// Whole log lines of assorted events, exactly `size` bytes.
std::string LogText(std::size_t size, unsigned seed) {
  static const char* const kMessages[] = {"Task # 1234 Started",
                                          "Task # 1234 Completed",
                                          "User Logon Accepted",
                                          "Configuration Saved",
                                          "Queue # 3 Scan Started - Tasks Waiting = 17",
                                          "HTTP Request Received From Client - Kind 2 Target 10"};
  std::string text;
  unsigned n = seed;
  int32_t time = 0;
  while (text.size() < size) {
    // One linear congruential step per line; different bit ranges of `n` then pick the header
    // fields, the context and the message, so a given seed always yields the same text.
    n = n * 1103515245u + 12345u;
    // When (n >> 8) % 3 is 0, about one line in three, the name is "n/a" and the flag is false;
    // otherwise the name is "operator" and the flag is true.
    const selvane::TOVNLogContext context{(n >> 8) % 3 == 0 ? "n/a" : "operator", "192.168.1.20",
                                          (n >> 8) % 3 != 0};
    std::string line = selvane::BuildLogHeader(20080303, time, 1 + (n >> 4) % 8, 10 + (n >> 12) % 3,
                                               (n >> 16) % 2000, context) +
                       kMessages[(n >> 20) % 6] + " #" + std::to_string(n % 100000);
    // The time steps by 37 per line and wraps so it stays below 23595999.
    time = (time + 37) % 23595999;
    const std::size_t left = size - text.size();
    // If fewer bytes remain than this line, its CRLF and 70 more, this becomes the last line,
    // padded with 'x' or cut. Example: with 100 bytes left and a 60-byte line, 60 + 72 > 100, so
    // the line becomes 98 bytes and the CRLF brings the total to exactly `size`.
    if (left < line.size() + 2 + 70) {
      line.resize(left - 2, 'x');  // the last line fills the file exactly
    }
    text += line + "\r\n";
  }
  return text;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // A missing, zero, negative or non-numeric argument still gives at least one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (fs::temp_directory_path() / "selvane-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself, so `pattern` then names the created folder.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder = pattern;
  // Each file gets its own seed, so the two logs differ in content while having the same size.
  std::ofstream(folder / "SelvaneScheduler.Lg2", std::ios::binary) << LogText(2000000, 1);
  std::ofstream(folder / "SelvaneScheduler.Log", std::ios::binary) << LogText(2000000, 2);

  EventLog log;
  log.SetLogFolder(folder.string());
  // Each figure starts huge so the first round's time replaces it; every later round keeps the
  // minimum, which is the "best of" that gets printed.
  double load = 1e9;
  double byDate = 1e9;
  double byMessage = 1e9;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    const selvane::logview::LoadResult result = log.Load();
    load = std::min(load, Milliseconds(std::chrono::steady_clock::now() - start));
    if (!result.ok) {
      std::fprintf(stderr, "load failed: %s\n", result.error.c_str());
      return 1;
    }
    // The sort is switched only when it is not already date, so the timed rebuild always sorts by
    // date.
    if (log.SortColumn() != selvane::logview::kColumnDate)
      log.HeaderClick(selvane::logview::kColumnDate);
    start = std::chrono::steady_clock::now();
    log.Rebuild();
    byDate = std::min(byDate, Milliseconds(std::chrono::steady_clock::now() - start));
    log.HeaderClick(selvane::logview::kColumnMessage);
    start = std::chrono::steady_clock::now();
    log.Rebuild();
    byMessage = std::min(byMessage, Milliseconds(std::chrono::steady_clock::now() - start));
  }
  std::printf("events: %d in two files of 2000000 bytes, best of %d rounds\n", log.AllCount(),
              rounds);
  std::printf("load both files:           %8.1f ms\n", load);
  std::printf("rebuild, sorted by date:   %8.1f ms\n", byDate);
  std::printf("rebuild, sorted by message:%8.1f ms\n", byMessage);
  // This overload reports failure in `ignored` instead of throwing, so a cleanup error cannot
  // change the exit code.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
