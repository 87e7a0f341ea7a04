#pragma once
// Turns the TaskUser and TaskGroup settings into the account local runs are started under, and
// makes the folder where those runs leave their fail semaphores: the only place in the data
// folder they may write. The daemon does not start when tasks cannot be run as it was told.

#include <optional>
#include <string>

#include "platform/task_account.h"
#include "service/daemon_settings.h"

namespace selvane {

// The folder, inside the data folder, of the fail semaphores of runs under a task account.
inline constexpr std::string_view kTaskFailedFolderName = "TaskFailed";

struct TaskAccountSetup {
  std::optional<TaskAccount> account;  // none: runs start under the daemon's own account
  std::string failFolder;              // empty: fail semaphores in the data folder itself
};

// Every program the daemon starts gets none of its capabilities. Without TaskUser the daemon
// gives up the capabilities it holds (unless it runs as root). Else: the account must exist, not be
// root nor the daemon's own, this process must be able to switch to it, and it must be able to
// reach the semaphore folder (made here: the daemon's, its group one of the account's, mode 1730,
// so tasks can leave files in it but not list or remove other tasks' files). False with the reason.
bool PrepareTaskAccount(const DaemonSettings& settings, TaskAccountSetup& setup,
                        std::string& error);

}  // namespace selvane
