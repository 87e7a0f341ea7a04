#include "service/task_account_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/text_routines.h"
#include "platform/file.h"

namespace selvane {
namespace {

constexpr mode_t kFailFolderMode = S_ISVTX | S_IRWXU | S_IWGRP | S_IXGRP;

bool InGroups(const TaskAccount& account, gid_t gid) {
  return std::find(account.groups.begin(), account.groups.end(), gid) != account.groups.end();
}

// Whether `account` may pass through the folder `status` describes (the owner's, group's or
// others' search bit, whichever applies to it).
bool MayEnter(const TaskAccount& account, const struct stat& status) {
  if (status.st_uid == account.uid) return (status.st_mode & S_IXUSR) != 0;
  if (InGroups(account, status.st_gid)) return (status.st_mode & S_IXGRP) != 0;
  return (status.st_mode & S_IXOTH) != 0;
}

std::string Reason(const std::error_code& error) { return error.message(); }

bool MakeFailFolder(const std::string& dataFolder, const TaskAccount& account, std::string& folder,
                    std::string& error) {
  folder = JoinPath(dataFolder, kTaskFailedFolderName);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error =
        "cannot make " + folder + " - " + Reason(std::error_code(errno, std::generic_category()));
    return false;
  }
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    error = folder + " must be a folder of the service's own account";
    return false;
  }
  // Root may give the folder to the task account's group; another account keeps its own group,
  // which the task account must then hold.
  if (!InGroups(account, status.st_gid)) {
    if (::chown(folder.c_str(), static_cast<uid_t>(-1), account.gid) != 0) {
      error = "the task account " + account.user + " is not in the group of " + folder +
              "; add it to the service's group";
      return false;
    }
  }
  if (::chmod(folder.c_str(), kFailFolderMode) != 0) {
    error = "cannot set the mode of " + folder + " - " +
            Reason(std::error_code(errno, std::generic_category()));
    return false;
  }
  return true;
}

}  // namespace

bool PrepareTaskAccount(const DaemonSettings& settings, TaskAccountSetup& setup,
                        std::string& error) {
  setup = {};
  // Nothing the daemon starts receives a capability of the daemon's. The kernel refuses only
  // where there are no ambient capabilities to clear, so the daemon goes on.
  (void)DropAmbientCapabilities();
  if (settings.taskUser.empty()) {
    if (!settings.taskGroup.empty()) {
      error = "TaskGroup needs a TaskUser";
      return false;
    }
    // What the kernel refuses to take the daemon keeps; no task is started under another
    // account, so the daemon goes on.
    (void)DropCapabilities();
    return true;
  }
  TaskAccount account;
  std::error_code lookup;
  if (!FindTaskAccount(settings.taskUser, settings.taskGroup, account, lookup)) {
    error = lookup == std::errc::no_such_file_or_directory
                ? "TaskUser " + settings.taskUser +
                      (settings.taskGroup.empty() ? "" : " or TaskGroup " + settings.taskGroup) +
                      " does not exist"
                : "cannot look up TaskUser " + settings.taskUser + " - " + Reason(lookup);
    return false;
  }
  if (account.uid == 0) {
    error = "TaskUser may not be root: tasks would hold every right";
    return false;
  }
  if (account.uid == ::geteuid()) {
    error = "TaskUser is the service's own account; name another account or leave it unset";
    return false;
  }
  if (!MaySwitchAccounts()) {
    error =
        "TaskUser needs the service to run as root or with CAP_SETUID, CAP_SETGID and CAP_KILL "
        "(the packaged unit grants them)";
    return false;
  }
  struct stat data {};
  if (::stat(settings.dataFolder.c_str(), &data) != 0 || !MayEnter(account, data)) {
    error = "the task account " + account.user + " cannot enter the data folder " +
            settings.dataFolder +
            " to leave its fail semaphores; give the folder to a group the account is in, "
            "mode 0750";
    return false;
  }
  if (!MakeFailFolder(settings.dataFolder, account, setup.failFolder, error)) return false;
  setup.account = std::move(account);
  return true;
}

}  // namespace selvane
