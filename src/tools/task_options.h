#pragma once
// The options with which selvane-bts and selvanectl describe a new task, turned into the
// add-task block of a request. Shared so that both tools accept exactly the same options.
// Not thread-safe.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/message_blocks.h"
#include "tools/command_line.h"

namespace selvane {

// The task options, and their help text ("Task options:" and a line each) for the tools' --help.
std::span<const OptionSpec> TaskOptionSpecs();
std::string TaskOptionsHelp();

class TaskOptionParser {
 public:
  // `titlePrefix` starts the title of a task given none ("BTS Run Of " + the command file);
  // with no prefix that title is the command and its parameters. Either is cut to the title's
  // length. `clientType` is the submitting client's type code.
  TaskOptionParser(std::string_view titlePrefix, int32_t clientType);

  // Takes the task option at args[i] (and its value), moving i past it. False when args[i]
  // is no task option (error empty) or its value is wrong (error set).
  bool Take(const std::vector<std::string>& args, std::size_t& i, std::string& error);
  // Takes every task option of `line`, in order, leaving the others to the caller. False with
  // the message of the first whose value is wrong.
  bool TakeFrom(const CommandLine& line, std::string& error);

  // The add-task block for queue `queueId`, with the run control given (none: all zero and
  // empty). A --time without --date is given the date of its next occurrence by the process
  // clock; a --date without --time is at midnight. False with a message when no command file was
  // given or the repetition options do not fit together.
  bool Build(int32_t queueId, protocol::ATCRB& task, std::string& error) const;

 private:
  std::string title_prefix_;
  int32_t client_type_;
  protocol::ATRB task_;
  // The run-control options; its task is not used.
  protocol::ATCRB control_;
  bool every_ = false;
  bool weekly_ = false;
  bool monthly_ = false;
  bool time_given_ = false;
};

// Packed date of "YYYY-MM-DD" or "YYYYMMDD"; false for any other text or no real day.
bool ParseDateText(std::string_view text, int32_t& date);
// Packed time of "HH:MM" or "HH:MM:SS"; false otherwise.
bool ParseTimeText(std::string_view text, int32_t& time);
// ISO forms of packed values: "2024-03-01", "13:05:00"; empty for 0 (not set) dates.
std::string DateText(int32_t date);
std::string TimeText(int32_t time);

}  // namespace selvane
