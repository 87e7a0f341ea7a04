#pragma once
// The account local runs are started under when the daemon is told to run its tasks apart from
// itself (the TaskUser setting): who it is, and whether this process may take it on in a child.
// A task started under it cannot read what the daemon keeps private (its folder, store and
// keys), and inherits no capability of the daemon's. Success is reported with std::error_code.

#include <sys/types.h>

#include <string>
#include <system_error>
#include <vector>

namespace selvane {

struct TaskAccount {
  std::string user;
  uid_t uid = 0;
  gid_t gid = 0;              // the primary group: the named group, else the user's own
  std::vector<gid_t> groups;  // every group the runs hold, the primary one included
  std::string home = "/";     // the user's home folder, "/" when it has none
};

// Looks up `user` (a name or a number) and, when not empty, `group` (likewise; a number need
// not be named) in the system's
// account database. The error is std::errc::no_such_file_or_directory for a name that is not
// there, or the lookup's own.
bool FindTaskAccount(const std::string& user, const std::string& group, TaskAccount& account,
                     std::error_code& error);

// True when this process may switch a child to another account and signal it there (abort it,
// end it at its time limit): it runs as root or holds CAP_SETUID, CAP_SETGID and CAP_KILL in its
// effective set.
bool MaySwitchAccounts();

// Clears this process's ambient capabilities, so that no program it starts receives any (a
// service manager may grant them to the daemon only for switching the tasks' account). A kernel
// without ambient capabilities has none to clear: no failure.
[[nodiscard]] std::error_code DropAmbientCapabilities();

// Empties this process's permitted, effective and inheritable capability sets by a raw system
// call (so a child may use it between fork and exec); the kernel's refusal is the error.
[[nodiscard]] std::error_code EmptyCapabilitySets();

// Gives up every capability of a process that does not run as root (one granted them for
// switching accounts but told to run no task apart). Root keeps its own.
[[nodiscard]] std::error_code DropCapabilities();

}  // namespace selvane
