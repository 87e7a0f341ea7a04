#pragma once
// Reads back the events a test wrote to the primary log file of a folder: event number and
// message of each record. Use from one thread.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace selvane::testing {

struct LoggedEvent {
  int32_t category = 0;
  int32_t severity = 0;
  int32_t number = 0;
  std::string message;
};

inline std::vector<LoggedEvent> ReadLoggedEvents(const std::string& folder) {
  std::vector<LoggedEvent> events;
  std::ifstream in(folder + "/SelvaneScheduler.Log", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 66) continue;
    events.push_back({std::stoi(line.substr(16, 2)), std::stoi(line.substr(18, 2)),
                      std::stoi(line.substr(20, 5)), line.substr(66)});
  }
  return events;
}

// How many events of the folder's primary log file carry exactly `message`.
inline int CountLoggedEvents(const std::string& folder, const std::string& message) {
  int count = 0;
  for (const LoggedEvent& event : ReadLoggedEvents(folder)) count += event.message == message;
  return count;
}

}  // namespace selvane::testing
