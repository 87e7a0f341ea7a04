/*
 * Resolves a task account and manages this process's Linux capabilities. FindTaskAccount looks up
 * the user by number or name, lets an optional group replace the primary group, and then gathers
 * every group the runs will hold. It fills the caller's account only after all of these steps
 * succeed. The capability functions call capget, capset and prctl directly; DropCapabilities
 * clears the ambient set and then empties the others.
 */
#include "platform/task_account.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/text_routines.h"

namespace selvane {
namespace {

// Large enough for any entry of a sane account database; a larger one is refused.
constexpr std::size_t kEntryBuffer = 64 * 1024;
// Room given to getgrouplist; an account in more groups than this makes FindTaskAccount fail with
// value_too_large.
constexpr int kMaxGroups = 1024;

std::error_code NotFound() { return std::make_error_code(std::errc::no_such_file_or_directory); }

bool FindUser(const std::string& name, passwd& entry, std::vector<char>& buffer,
              std::error_code& error) {
  passwd* found = nullptr;
  int32_t number = 0;
  // A name that parses as a non-negative number is looked up as a uid, so a numeric user name is
  // taken as a number. Unlike a group number, a uid missing from the database is not found.
  const int result =
      ParseInt32(name, number) && number >= 0
          ? ::getpwuid_r(static_cast<uid_t>(number), &entry, buffer.data(), buffer.size(), &found)
          : ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (result != 0) {
    // The _r lookups return the error number rather than setting errno; an entry larger than the
    // buffer gives ERANGE.
    error = std::error_code(result, std::system_category());
    return false;
  }
  if (found == nullptr) {
    error = NotFound();
    return false;
  }
  return true;
}

bool FindGroup(const std::string& name, gid_t& gid, std::error_code& error) {
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(kEntryBuffer);
  int32_t number = 0;
  const bool numbered = ParseInt32(name, number) && number >= 0;
  const int result =
      numbered
          ? ::getgrgid_r(static_cast<gid_t>(number), &entry, buffer.data(), buffer.size(), &found)
          : ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (result != 0) {
    error = std::error_code(result, std::system_category());
    return false;
  }
  // A group number needs no name, as with chown.
  if (found == nullptr && numbered) {
    gid = static_cast<gid_t>(number);
    return true;
  }
  if (found == nullptr) {
    error = NotFound();
    return false;
  }
  gid = found->gr_gid;
  return true;
}

}  // namespace

bool FindTaskAccount(const std::string& user, const std::string& group, TaskAccount& account,
                     std::error_code& error) {
  error.clear();
  passwd entry{};
  std::vector<char> buffer(kEntryBuffer);
  if (!FindUser(user, entry, buffer, error)) return false;
  TaskAccount found;
  // The database's name replaces the given one, so a user given as a number is stored by its name.
  found.user = entry.pw_name != nullptr ? entry.pw_name : user;
  found.uid = entry.pw_uid;
  found.gid = entry.pw_gid;
  // Home keeps its default "/" when the entry has none or gives a relative path.
  if (entry.pw_dir != nullptr && entry.pw_dir[0] == '/') found.home = entry.pw_dir;
  if (!group.empty() && !FindGroup(group, found.gid, error)) return false;
  std::vector<gid_t> groups(kMaxGroups);
  int count = kMaxGroups;
  // getgrouplist returns -1 when the account has more groups than count allows; the call is not
  // retried with a larger buffer.
  if (::getgrouplist(found.user.c_str(), found.gid, groups.data(), &count) < 0) {
    error = std::make_error_code(std::errc::value_too_large);
    return false;
  }
  // After the call succeeds, count holds the number of groups actually filled in.
  groups.resize(static_cast<std::size_t>(count));
  // The named group is held even when the account is not a member of it.
  if (std::find(groups.begin(), groups.end(), found.gid) == groups.end()) {
    groups.push_back(found.gid);
  }
  found.groups = std::move(groups);
  // The caller's account is untouched on every failure path above.
  account = std::move(found);
  return true;
}

bool MaySwitchAccounts() {
  if (::geteuid() == 0) return true;
  // Version 3 with pid 0 asks about the calling thread; the two 32-bit data words cover
  // capabilities 0 to 63.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const auto held = [&](int capability) {
    // The capability's bit lives in word capability/32 at bit capability%32; for example,
    // capability 33 is word 1, bit 1.
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
  };
  // All three capabilities must be effective; a failing capget counts as not holding them.
  return held(CAP_SETUID) && held(CAP_SETGID) && held(CAP_KILL);
}

std::error_code EmptyCapabilitySets() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  // Zeroed data clears the permitted, effective and inheritable sets at once. Raw syscall failures
  // set errno.
  if (::syscall(SYS_capset, &header, none) != 0) return {errno, std::system_category()};
  return {};
}

std::error_code DropCapabilities() {
  if (::geteuid() == 0) return {};
  // The ambient error does not stop the sets from being emptied, and a capset failure is reported
  // ahead of it.
  const std::error_code ambient = DropAmbientCapabilities();
  if (const std::error_code error = EmptyCapabilitySets()) return error;
  return ambient;
}

std::error_code DropAmbientCapabilities() {
  // A kernel without ambient capabilities refuses with EINVAL, and has none to drop.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return {errno, std::system_category()};
  }
  return {};
}

}  // namespace selvane
