#include "cluster/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/launcher.h"

namespace selvane {
namespace {

// Reads the tool's output until it closes it or the time is up.
void ReadOutput(int descriptor, std::chrono::steady_clock::time_point deadline,
                ToolResult& result) {
  char buffer[8192];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      return;
    }
    pollfd watch{descriptor, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      result.timedOut = ready == 0;
      return;
    }
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const std::size_t room = kMaxToolOutput - result.output.size();
    result.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  }
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment,
                   std::chrono::milliseconds timeLimit) {
  ToolResult result;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  std::vector<std::string> argumentTexts = arguments;
  std::vector<std::string> environmentTexts = environment;
  std::vector<char*> argv = ArgumentPointers(argumentTexts);
  std::vector<char*> envp = ArgumentPointers(environmentTexts);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (spawned != 0) {
    ::close(pipe[0]);
    result.error = spawned;
    return result;
  }
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  ReadOutput(pipe[0], deadline, result);
  ::close(pipe[0]);
  // A tool that closed its output may still be ending; it gets the rest of its time.
  int status = 0;
  while (!result.timedOut && ::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline)
      result.timedOut = true;
    else
      ::usleep(2000);
  }
  if (result.timedOut) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace selvane
