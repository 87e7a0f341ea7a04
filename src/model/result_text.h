#pragma once
// How the records report failure. Every record (task, queue, queue manager, access rights, the
// event log writer and the store's backup manager) returns false from an operation that fails
// and keeps the result code and text of its last operation (TRecordResult); a refused value or
// a bad document is never thrown through the caller. The result text is
// "(" + code + ") " + message, at most 255 characters.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/short_text.h"

namespace selvane {

inline constexpr std::string_view kOperationSuccessful = "Operation Successful";
inline constexpr std::string_view kUndefinedErrorCondition = "Undefined Error Condition";

inline std::string ComposeResultText(int32_t code, std::string_view message) {
  return CutText("(" + std::to_string(code) + ") " + std::string(message));
}

// One row of a record's table of results: a code and its message, which the detail of the
// failure (a stream error, a path) follows when `withDetail` is set.
struct ResultMessage {
  int32_t code;
  std::string_view text;
  bool withDetail = false;
};

// The result of a record's last operation, kept by each record.
class TRecordResult {
 public:
  int32_t ResultCode() const { return result_code_; }
  const std::string& ResultText() const { return result_text_; }
  // The detail of the last stream failure: a reader's detail code or the system's message.
  const std::string& StreamError() const { return stream_error_; }

 protected:
  TRecordResult() = default;
  ~TRecordResult() = default;

  // Keeps `code` with the message of its row in `messages` (kUndefinedErrorCondition where it
  // has none), followed by `detail` where the row says so. True only for code 0.
  bool KeepResult(int32_t code, std::span<const ResultMessage> messages, std::string_view detail) {
    std::string message(kUndefinedErrorCondition);
    for (const ResultMessage& row : messages) {
      if (row.code != code) continue;
      message = row.text;
      if (row.withDetail) message += detail;
      break;
    }
    KeepResultText(code, ComposeResultText(code, message));
    return code == 0;
  }
  // Keeps `code` with `text` as it stands.
  void KeepResultText(int32_t code, std::string text) {
    result_code_ = code;
    result_text_ = std::move(text);
  }
  void NoteStreamError(std::string_view detail) { stream_error_ = CutText(detail); }

 private:
  std::string result_text_;
  std::string stream_error_;
  int32_t result_code_ = 0;  // last, so that a record's own members may fill the padding after it
};

}  // namespace selvane
