#pragma once
// The state every request of a remote client carries (ClientSession) and the outcome of one
// request (TRequestResult). One session per program, filled when a user logs on and kept
// until the next logon. Plain values, intentionally copyable; used from one thread.

#include <cstdint>
#include <string>

#include "common/short_text.h"
#include "protocol/protocol_format.h"

namespace selvane {

struct ClientSession {
  // As typed (blanks trimmed); after a logon, the spelling the service returned.
  std::string UserName;
  // HashText of the password: 32 upper-case hexadecimal digits. Never the clear password.
  std::string PasswordHash;
  // Host, ":" and port; no scheme, no path.
  std::string ServiceUrl;
  int32_t ClientType = 1;
  // Grows by one before each request is built, for the life of the program.
  uint32_t SequenceNumber = 0;
  // From the last logon reply.
  int32_t UserIdNumber = 0;
  bool ForceNewPassword = false;
  std::string UserDescription;
  // The first command-line argument of an interactive client; cleared by the first logon.
  std::string StartUpHostText;

  // Interactive users send logon mode 1 with queue and task 0. A batch submission from a
  // running task sends mode 2 with that task's queue and task numbers.
  int32_t LogonMode = protocol::format::logon_mode::kInteractive;
  int32_t BatchQueueNumber = 0;
  int32_t BatchTaskNumber = 0;
};

// Code 200: the service did what was asked. 0 with "Update Successful" or "Add New
// Successful": an update or add was applied. 999: a failure the client detected. Any other
// code comes with the service's own text (a refused logon, a rejected update or add).
struct TRequestResult {
  static constexpr int32_t kClientFailure = 999;

  int32_t Code = 0;
  ShortText Text;

  void Clear() {
    Code = 0;
    Text = ShortText();
  }
  void Set(int32_t code, std::string_view text) {
    Code = code;
    Text = text;
  }
};

}  // namespace selvane
