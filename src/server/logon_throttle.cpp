#include "server/logon_throttle.h"

#include <algorithm>

#include "common/date_routines.h"

namespace selvane {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Seconds since day 0 by the process clock.
int64_t NowSeconds() {
  const PackedDateTime now = NowPackedDateTime();
  return static_cast<int64_t>(DateToDayNumber(now.date)) * kSecondsPerDay +
         TimeHours(now.time) * 3600 + TimeMinutes(now.time) * 60 + TimeSeconds(now.time);
}

}  // namespace

TLogonThrottle::Record& TLogonThrottle::Find(std::string_view address, int64_t now) {
  auto found = records_.find(address);
  if (found == records_.end()) {
    if (records_.size() >= kMaxAddresses) {
      records_.erase(std::min_element(
          records_.begin(), records_.end(),
          [](const auto& a, const auto& b) { return a.second.lastSeen < b.second.lastSeen; }));
    }
    found = records_.emplace(std::string(address), Record{}).first;
  }
  Record& record = found->second;
  if (record.lastSeen != 0 && now - record.lastSeen > kForgetSeconds && now >= record.lockedUntil) {
    record = Record{};
  }
  record.lastSeen = now;
  return record;
}

std::optional<TLogonThrottle::Notice> TLogonThrottle::EndedLockout(std::string_view address,
                                                                   Record& record, int64_t now) {
  if (record.lockedUntil == 0 || now < record.lockedUntil) return std::nullopt;
  record.lockedUntil = 0;
  if (record.refused == 0) return std::nullopt;
  Notice notice{std::to_string(record.refused) + " Requests Refused From " + std::string(address) +
                    " During Logon Lockout",
                1096};
  record.refused = 0;
  return notice;
}

bool TLogonThrottle::Refuses(std::string_view address, std::optional<Notice>& notice) {
  const int64_t now = NowSeconds();
  Record& record = Find(address, now);
  notice = EndedLockout(address, record, now);
  if (now >= record.lockedUntil) return false;
  ++record.refused;
  return true;
}

void TLogonThrottle::Failed(std::string_view address, std::optional<Notice>& notice) {
  const int64_t now = NowSeconds();
  Record& record = Find(address, now);
  if (record.failures == 0 || now - record.windowStart >= kFailureWindowSeconds) {
    record.windowStart = now;
    record.failures = 0;
  }
  if (++record.failures < kFailuresAllowed) return;
  record.lockoutSeconds = record.lockoutSeconds == 0
                              ? kFirstLockoutSeconds
                              : std::min(record.lockoutSeconds * 2, kMaxLockoutSeconds);
  record.lockedUntil = now + record.lockoutSeconds;
  record.failures = 0;
  notice = Notice{std::to_string(kFailuresAllowed) + " Failed Logons From " + std::string(address) +
                      " - Further Requests Refused For " + std::to_string(record.lockoutSeconds) +
                      " Seconds",
                  1097};
}

void TLogonThrottle::Succeeded(std::string_view address) {
  const auto found = records_.find(address);
  if (found != records_.end() && found->second.lockedUntil == 0) found->second.failures = 0;
}

}  // namespace selvane
