#pragma once
// Slows password guessing: counts failed authentications per client address and, after
// kFailuresAllowed of them within kFailureWindowSeconds, refuses every request from that address
// for a lockout period without checking its password. Each lockout that follows the previous one
// within kForgetSeconds lasts twice as long, up to kMaxLockoutSeconds. It also condenses the log:
// the failures that lead to a lockout are logged one by one, the refusals during a lockout only
// as one count when the lockout has ended. Time is read from the process clock. Use from one
// thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace selvane {

class TLogonThrottle {
 public:
  static constexpr int32_t kFailuresAllowed = 5;
  static constexpr int64_t kFailureWindowSeconds = 60;
  static constexpr int64_t kFirstLockoutSeconds = 60;
  static constexpr int64_t kMaxLockoutSeconds = 3600;
  static constexpr int64_t kForgetSeconds = 2 * kMaxLockoutSeconds;
  // Addresses remembered at most; the one seen longest ago is forgotten first.
  static constexpr std::size_t kMaxAddresses = 4096;

  TLogonThrottle() = default;
  TLogonThrottle(const TLogonThrottle&) = delete;
  TLogonThrottle& operator=(const TLogonThrottle&) = delete;

  // What the log should say about an address, besides the request's own event.
  struct Notice {
    std::string text;
    int32_t event = 0;
  };

  // True while `address` is locked out; the refusal is counted. `notice` receives the condensed
  // count of an ended lockout, which is logged when the address is next seen.
  bool Refuses(std::string_view address, std::optional<Notice>& notice);
  // A failed authentication from `address`; `notice` receives the start of a lockout.
  void Failed(std::string_view address, std::optional<Notice>& notice);
  // A successful authentication: the address's failures are forgotten unless it is locked out.
  void Succeeded(std::string_view address);

 private:
  struct Record {
    int64_t windowStart = 0;
    int32_t failures = 0;
    int64_t lockedUntil = 0;
    int64_t lockoutSeconds = 0;
    int64_t refused = 0;
    int64_t lastSeen = 0;
  };
  Record& Find(std::string_view address, int64_t now);
  std::optional<Notice> EndedLockout(std::string_view address, Record& record, int64_t now);

  std::map<std::string, Record, std::less<>> records_;
};

}  // namespace selvane
