#pragma once
// Slows password guessing without letting a guesser lock other people out. Failures are counted
// per account and address group together (an IPv4 address; an IPv6 /64; every loopback address
// as one group, since they are all the same host), and another account's success never clears
// them:
// - a pair (account, group) with kFailuresAllowed failures within kFailureWindowSeconds is
//   locked: that account's requests from that group are refused unchecked for a lockout period,
//   which doubles with each lockout that follows the previous one within kForgetSeconds, up to
//   kMaxLockoutSeconds. Other accounts from the same group go on as before;
// - a name that names no account is throttled exactly as an account of that name would be (its
//   own pairs and its own budget), so that the answers tell no one which names exist;
// - every existing account has a budget of kAccountChecks checked failures, refilled at one per
//   kAccountRefillSeconds, spent by groups that have not logged on as it within
//   kTrustedSeconds. When it is spent, such groups wait for the next refill (their requests for
//   that account are refused unchecked), so guessing spread over many addresses is slowed to the
//   refill rate; groups that logged on as the account recently are not held back by it.
// Both tables are bounded: a full table forgets the quiet unlocked entry seen longest ago, never
// a locked one before its lockout ends; when every entry is locked, newcomers share one entry.
// The log is condensed: the start of a lockout and of a spent budget are logged once, the
// refusals they caused as one count when they end. A lockout's start is always written; at most
// maxPairs + 1 pairs are locked at once, each for kFirstLockoutSeconds at least, which bounds how
// many starts a period can have. Time is read from the process clock. Use from
// one thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/event_catalogue.h"

namespace selvane {

// The group an address is throttled by: the loopback group, an IPv6 address's /64 or the
// address itself.
std::string AddressGroup(std::string_view address);

// What the log should say, besides a request's own event: the message of a catalogue event
// that the writer makes.
struct LogNotice {
  std::string text;
  const EventEntry* event = nullptr;
};

class TLogonThrottle {
 public:
  static constexpr int32_t kFailuresAllowed = 5;
  static constexpr int64_t kFailureWindowSeconds = 60;
  static constexpr int64_t kFirstLockoutSeconds = 60;
  static constexpr int64_t kMaxLockoutSeconds = 3600;
  static constexpr int64_t kForgetSeconds = 2 * kMaxLockoutSeconds;
  static constexpr int32_t kAccountChecks = 20;
  static constexpr int64_t kAccountRefillSeconds = 30;  // 20 per 10 minutes
  static constexpr int64_t kTrustedSeconds = 7 * 86400;
  // Entries remembered at most in each table.
  static constexpr std::size_t kMaxPairs = 8192;
  static constexpr std::size_t kMaxAccounts = 4096;

  // Smaller tables than the defaults serve tests.
  explicit TLogonThrottle(std::size_t maxPairs = kMaxPairs, std::size_t maxAccounts = kMaxAccounts)
      : max_pairs_(maxPairs), max_accounts_(maxAccounts) {}
  TLogonThrottle(const TLogonThrottle&) = delete;
  TLogonThrottle& operator=(const TLogonThrottle&) = delete;

  using Notice = LogNotice;

  // `account` is the account's name as stored, or the name as given when it names none.
  // True while requests for `account` from `address` are held back; the refusal is counted.
  // `notices` receives the condensed counts of an ended lockout or spent budget.
  bool Refuses(std::string_view account, std::string_view address, std::vector<Notice>& notices);
  // A failed authentication; `notices` receives the start of a lockout or of a spent budget.
  void Failed(std::string_view account, std::string_view address, std::vector<Notice>& notices);
  // A successful authentication: the pair's failures are forgotten and its group is trusted
  // for the account.
  void Succeeded(std::string_view account, std::string_view address);

 private:
  struct Pair {
    int64_t windowStart = 0;
    int32_t failures = 0;
    int64_t lockedUntil = 0;
    int64_t lockoutSeconds = 0;
    int64_t refused = 0;
    int64_t lastSeen = 0;
    int64_t lastSuccess = 0;
  };
  struct Account {
    int64_t checks = kAccountChecks;
    int64_t refilledAt = 0;
    int64_t refused = 0;
    bool spent = false;
    int64_t lastSeen = 0;
  };
  // The entry of a key, brought up to `now`; made when there is none and `make` is true, else
  // nullptr (or the shared overflow entry while it holds something back).
  Pair* PairOf(const std::string& key, int64_t now, bool make);
  Account* AccountOf(const std::string& key, int64_t now, bool make);
  static bool Trusted(const Pair& pair, int64_t now);

  std::size_t max_pairs_;
  std::size_t max_accounts_;
  std::map<std::string, Pair, std::less<>> pairs_;
  std::map<std::string, Account, std::less<>> accounts_;
  // Shared by newcomers while every entry of its table is locked.
  Pair overflow_pair_;
  Account overflow_account_;
};

// Condenses the events of requests whose sender is not authenticated (undecipherable or
// malformed messages, unknown users, refused logons), so that no flood rotates the log's history
// away: per address group the first kPerAddress events of a period are logged, and of all groups
// together the first kPerPeriod (summaries included); the others are counted, and each count is
// logged once when its period has ended. Time is read from the process clock. Use from one thread.
class TEventCondenser {
 public:
  static constexpr int32_t kPerAddress = 5;
  static constexpr int32_t kPerPeriod = 100;
  static constexpr int64_t kPeriodSeconds = 60;
  // Groups tracked one by one within a period; beyond them only the total counts.
  static constexpr std::size_t kMaxAddresses = 4096;

  // True when the event of a request from `address` is to be logged; `notices` receives the
  // counts of the periods that have ended. A `summary` (a lockout's start or end, itself
  // condensing many requests) is held back only by the total.
  bool Admit(std::string_view address, std::vector<LogNotice>& notices, bool summary = false);

 private:
  struct Period {
    int64_t start = 0;
    int32_t logged = 0;
    int64_t dropped = 0;
  };
  static void Close(const std::string& from, Period& period, std::vector<LogNotice>& notices);

  std::map<std::string, Period, std::less<>> groups_;
  Period all_;
};

}  // namespace selvane
