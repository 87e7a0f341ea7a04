/*
 * Slows password guessing with two bounded tables, and condenses the log of unauthenticated
 * requests. A pair entry per account and address group counts failures within a window and then
 * locks the pair for a lockout that doubles up to a maximum. An account entry gives each account a
 * budget of checks from untrusted addresses, refilled one per period. Refuses is called before a
 * logon is checked and only looks entries up; Failed and Succeeded record the outcome afterwards
 * and may create entries. All three key accounts in upper case and hand notices back for the
 * caller to log.
 */
#include "server/logon_throttle.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

#include "common/date_routines.h"
#include "common/text_routines.h"

namespace selvane {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr std::string_view kLoopbackGroup = "localhost";

// Seconds since day 0 by the process clock.
int64_t NowSeconds() {
  const PackedDateTime now = NowPackedDateTime();
  // Whole seconds from the day number, so the difference between two calls is the elapsed time
  // even across midnight.
  return static_cast<int64_t>(DateToDayNumber(now.date)) * kSecondsPerDay +
         TimeHours(now.time) * 3600 + TimeMinutes(now.time) * 60 + TimeSeconds(now.time);
}

std::string AccountName(std::string_view account) {
  // An empty account name is reported under one shared label.
  return account.empty() ? std::string("Unknown User Names") : std::string(account);
}

// Forgets the entry seen longest ago among those `evictable` allows; false when there is none.
template <typename Map, typename Evictable>
bool ForgetOldest(Map& map, Evictable evictable) {
  auto oldest = map.end();
  // Each eviction scans every entry in turn.
  for (auto entry = map.begin(); entry != map.end(); ++entry) {
    if (evictable(entry->second) &&
        (oldest == map.end() || entry->second.lastSeen < oldest->second.lastSeen)) {
      oldest = entry;
    }
  }
  if (oldest == map.end()) return false;
  map.erase(oldest);
  return true;
}

}  // namespace

std::string AddressGroup(std::string_view address) {
  // The zone after '%' is cut off before parsing. Text that still does not parse is its own group,
  // exactly as given.
  const std::string text(address.substr(0, address.find('%')));  // no IPv6 zone
  boost::system::error_code error;
  const boost::asio::ip::address parsed = boost::asio::ip::make_address(text, error);
  if (error) return std::string(address);
  // Every loopback address, IPv4 or IPv6, falls into one group.
  if (parsed.is_loopback()) return std::string(kLoopbackGroup);
  if (parsed.is_v6()) {
    const boost::asio::ip::address_v6 v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) {
      // An IPv4-mapped IPv6 address groups as the IPv4 address itself, so a client counts the same
      // whichever way it connects.
      const auto v4 = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6);
      return v4.is_loopback() ? std::string(kLoopbackGroup) : v4.to_string();
    }
    boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    // Zeroing the last 8 bytes keeps the 64-bit network prefix, so every address of one /64
    // network shares a group.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
  }
  return parsed.to_string();
}

bool TLogonThrottle::Trusted(const Pair& pair, int64_t now) {
  // A lastSuccess of zero means no success was ever recorded.
  return pair.lastSuccess != 0 && now - pair.lastSuccess < kTrustedSeconds;
}

TLogonThrottle::Pair* TLogonThrottle::PairOf(const std::string& key, int64_t now, bool make) {
  auto found = pairs_.find(key);
  // A lookup with make false never adds an entry.
  if (found == pairs_.end() && make) {
    // Locked entries stay until their lockout ends; trusted ones go after the other quiet ones.
    if (pairs_.size() >= max_pairs_ && !ForgetOldest(pairs_, [now](const Pair& p) {
          return now >= p.lockedUntil && !Trusted(p, now);
        })) {
      // Falls back to the oldest unlocked entry, trusted or not. If every entry is locked, nothing
      // is forgotten and the table stays full.
      ForgetOldest(pairs_, [now](const Pair& p) { return now >= p.lockedUntil; });
    }
    // Size is checked again, since the evictions above may have freed nothing.
    if (pairs_.size() < max_pairs_) found = pairs_.try_emplace(key).first;
  }
  Pair* pair = found != pairs_.end() ? &found->second : nullptr;
  // Newcomers to a table full of locked entries share one entry.
  if (pair == nullptr && pairs_.size() >= max_pairs_ &&
      (make || now < overflow_pair_.lockedUntil)) {
    // A lookup without make reaches the shared entry only while that entry is locked, so Refuses
    // still sees its lockout.
    pair = &overflow_pair_;
  }
  if (pair == nullptr) return nullptr;
  // An entry that has been quiet longer than kForgetSeconds and is not locked starts over, lockout
  // length included. It keeps its last success, so trust survives the reset.
  if (pair->lastSeen != 0 && now - pair->lastSeen > kForgetSeconds && now >= pair->lockedUntil) {
    const int64_t lastSuccess = pair->lastSuccess;
    *pair = Pair{};
    pair->lastSuccess = lastSuccess;
  }
  // Every lookup counts as being seen, including those made by Refuses.
  pair->lastSeen = now;
  return pair;
}

TLogonThrottle::Account* TLogonThrottle::AccountOf(const std::string& key, int64_t now, bool make) {
  auto found = accounts_.find(key);
  if (found == accounts_.end() && make) {
    if (accounts_.size() >= max_accounts_) {
      // Spent accounts are never evicted. When all of them are spent, the table stays full and
      // newcomers share the overflow entry.
      ForgetOldest(accounts_, [](const Account& a) { return !a.spent; });
    }
    if (accounts_.size() < max_accounts_) found = accounts_.try_emplace(key).first;
  }
  Account* account = found != accounts_.end() ? &found->second : nullptr;
  if (account == nullptr && accounts_.size() >= max_accounts_ &&
      (make || overflow_account_.spent)) {
    account = &overflow_account_;
  }
  if (account == nullptr) return nullptr;
  // A new entry starts its refill clock now.
  if (account->refilledAt == 0) account->refilledAt = now;
  // Example: after 2.5 refill periods, two checks come back and refilledAt moves on by two
  // periods, so the half period carries over. Once the checks reach kAccountChecks, the clock
  // restarts at now.
  const int64_t refills = (now - account->refilledAt) / kAccountRefillSeconds;
  account->checks = std::min<int64_t>(kAccountChecks, account->checks + refills);
  account->refilledAt = account->checks == kAccountChecks
                            ? now
                            : account->refilledAt + refills * kAccountRefillSeconds;
  account->lastSeen = now;
  return account;
}

bool TLogonThrottle::Refuses(std::string_view account, std::string_view address,
                             std::vector<Notice>& notices) {
  const int64_t now = NowSeconds();
  const std::string group = AddressGroup(address);
  const std::string accountKey = UpperText(account);
  // Only a lookup: an address never seen is not locked and gets no entry here.
  Pair* pair = PairOf(accountKey + '\n' + group, now, false);
  if (pair != nullptr && pair->lockedUntil != 0) {
    if (now < pair->lockedUntil) {
      ++pair->refused;
      return true;
    }
    // The first request after a lockout ends clears the lockout and reports how many requests were
    // refused during it.
    pair->lockedUntil = 0;
    if (pair->refused != 0) {
      notices.push_back({std::to_string(pair->refused) + " Requests As " + AccountName(account) +
                             " Refused From " + group + " During Logon Lockout",
                         &events::requests::kLockoutRefusals});
      pair->refused = 0;
    }
  }
  // An empty account name, or a pair trusted through a recent success, skips the account budget.
  if (account.empty() || (pair != nullptr && Trusted(*pair, now))) return false;
  Account* budget = AccountOf(accountKey, now, false);
  if (budget == nullptr) return false;
  // Refuses does not spend a check; Failed does. While a check is left the request is allowed, and
  // a spent state ends and reports its refusals.
  if (budget->checks > 0) {
    if (budget->spent && budget->refused != 0) {
      notices.push_back({std::to_string(budget->refused) + " Requests As " + AccountName(account) +
                             " Refused While Its Logon Checks Were Spent",
                         &events::requests::kBudgetRefusals});
    }
    budget->spent = false;
    budget->refused = 0;
    return false;
  }
  ++budget->refused;
  return true;
}

void TLogonThrottle::Failed(std::string_view account, std::string_view address,
                            std::vector<Notice>& notices) {
  const int64_t now = NowSeconds();
  const std::string group = AddressGroup(address);
  const std::string accountKey = UpperText(account);
  // With make true the pointer is never null: a full table of locked entries hands out the shared
  // overflow entry.
  Pair& pair = *PairOf(accountKey + '\n' + group, now, true);
  // Trust is read before this failure is counted.
  const bool trusted = Trusted(pair, now);
  // A new window starts on the first failure, or once kFailureWindowSeconds have passed since the
  // window began.
  if (pair.failures == 0 || now - pair.windowStart >= kFailureWindowSeconds) {
    pair.windowStart = now;
    pair.failures = 0;
  }
  if (++pair.failures >= kFailuresAllowed) {
    // Each lockout doubles the one before, capped at kMaxLockoutSeconds: kFirstLockoutSeconds,
    // then twice that, then four times. lockoutSeconds is reset only when the entry is forgotten.
    pair.lockoutSeconds = pair.lockoutSeconds == 0
                              ? kFirstLockoutSeconds
                              : std::min(pair.lockoutSeconds * 2, kMaxLockoutSeconds);
    pair.lockedUntil = now + pair.lockoutSeconds;
    pair.failures = 0;
    notices.push_back({std::to_string(kFailuresAllowed) + " Failed Logons As " +
                           AccountName(account) + " From " + group +
                           " - Further Requests Refused For " +
                           std::to_string(pair.lockoutSeconds) + " Seconds",
                       &events::requests::kLockout});
  }
  // Failures from a trusted pair, or with no account name, cost no check.
  if (account.empty() || trusted) return;
  Account& budget = *AccountOf(accountKey, now, true);
  if (budget.checks > 0) --budget.checks;
  // The spent notice is given once, when the count first reaches zero.
  if (budget.checks == 0 && !budget.spent) {
    budget.spent = true;
    notices.push_back({std::to_string(kAccountChecks) + " Failed Logons As " +
                           AccountName(account) +
                           " From Untrusted Addresses - Further Checks Limited To One Per " +
                           std::to_string(kAccountRefillSeconds) + " Seconds",
                       &events::requests::kBudgetSpent});
  }
}

void TLogonThrottle::Succeeded(std::string_view account, std::string_view address) {
  const int64_t now = NowSeconds();
  Pair& pair = *PairOf(UpperText(account) + '\n' + AddressGroup(address), now, true);
  // Success clears the failure count but not the lockout length, so this pair's next lockout is
  // still doubled.
  pair.failures = 0;
  // The shared entry of newcomers vouches for none of them.
  if (&pair != &overflow_pair_) pair.lastSuccess = now;
}

void TEventCondenser::Close(const std::string& from, Period& period,
                            std::vector<LogNotice>& notices) {
  if (period.dropped != 0) {
    notices.push_back({std::to_string(period.dropped) + " Unauthenticated Requests From " + from +
                           " Not Logged One By One",
                       &events::requests::kCondensed});
  }
  // The whole period is emptied, start included; the callers set the new start.
  period = Period{};
}

bool TEventCondenser::Admit(std::string_view address, std::vector<LogNotice>& notices,
                            bool summary) {
  const int64_t now = NowSeconds();
  // The sweep runs when the total's period has ended. Each group's own period is also checked
  // below whenever that group is seen.
  if (now - all_.start >= kPeriodSeconds) {
    // Once a period: the counts of every group whose period has ended, then the total's.
    for (auto entry = groups_.begin(); entry != groups_.end();) {
      if (now - entry->second.start < kPeriodSeconds) {
        ++entry;
        continue;
      }
      Close(entry->first, entry->second, notices);
      entry = groups_.erase(entry);
    }
    Close("Many Addresses", all_, notices);
    all_.start = now;
  }
  const std::string group = AddressGroup(address);
  auto found = groups_.find(group);
  // Once kMaxAddresses groups are held, a new address is counted in the total only.
  if (found == groups_.end() && groups_.size() < kMaxAddresses) {
    found = groups_.try_emplace(group, Period{now, 0, 0}).first;
  }
  if (found != groups_.end()) {
    Period& period = found->second;
    if (now - period.start >= kPeriodSeconds) {
      Close(group, period, notices);
      period.start = now;
    }
    // A summary is never held back by the per-address cap, but it still counts against the total.
    if (period.logged >= kPerAddress && !summary) {
      ++period.dropped;
      return false;
    }
    // The group's count grows only while the total has room and the request is not a summary.
    if (all_.logged < kPerPeriod && !summary) ++period.logged;
  }
  // The total cap applies to every request, summaries included. True means the request is logged
  // one by one.
  if (all_.logged >= kPerPeriod) {
    ++all_.dropped;
    return false;
  }
  ++all_.logged;
  return true;
}

}  // namespace selvane
