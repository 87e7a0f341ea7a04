#pragma once
// How the model library reports failure, the one rule of every function in it:
// - Every record (task, queue, queue manager, access rights, the event log writer and the
//   backup manager) reports an operation's failure through its SetResult: the result code and
//   text of its last operation are kept (TRecordResult) and the operation returns false. The
//   result text is "(" + code + ") " + message, at most 255 characters.
// - The library's other functions return false with the reason as text (the batch block's key
//   and reader).
// - Validation answers true or false and never throws.
// - Nothing is thrown out of the library. Inside it, a document reader raises its detail code
//   (document.h) for the record's LoadFromStream to keep as its result, and a record's
//   operation keeps what its parts raise (a list's refusal) as its result; no function throws
//   an error in order to catch it itself.
// This header is the library's central one: every record's result is kept by TRecordResult.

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

// The message of `code`'s row in `messages`, followed by `detail` where the row says so;
// `undefined` for a code without a row.
inline std::string ResultMessageText(int32_t code, std::span<const ResultMessage> messages,
                                     std::string_view detail,
                                     std::string_view undefined = kUndefinedErrorCondition) {
  for (const ResultMessage& row : messages) {
    if (row.code != code) continue;
    std::string message(row.text);
    if (row.withDetail) message += detail;
    return message;
  }
  return std::string(undefined);
}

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
    KeepResultText(code, ComposeResultText(code, ResultMessageText(code, messages, detail)));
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
