#include "platform/launcher.h"

#include <boost/asio/signal_set.hpp>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "common/command_files.h"
#include "common/shell_words.h"
#include "common/text_routines.h"
#include "platform/file.h"

extern char** environ;

namespace selvane {
namespace {

constexpr const char* kShell = "/bin/sh";

// Processes released before they ended; reaped later.
std::mutex g_released_mutex;
std::vector<pid_t> g_released;

class PosixProcess;

}  // namespace

// What a launcher with an event loop watches: SIGCHLD, and its processes not yet reaped.
struct ChildWatch {
  explicit ChildWatch(boost::asio::io_context& events) : signals(events, SIGCHLD) {}
  boost::asio::signal_set signals;
  std::set<PosixProcess*> running;
  std::weak_ptr<std::function<void()>> ended;
};

namespace {

class PosixProcess final : public TProcess {
 public:
  PosixProcess(pid_t pid, std::shared_ptr<TOutputRelay> relay)
      : pid_(pid), relay_(std::move(relay)) {}
  ~PosixProcess() override {
    Unwatch();
    if (reaped_) return;
    // Ended: reaped now. An error: not a child of ours any more. Else it still runs.
    std::error_code error;
    if (Reap(error) || error) return;
    if (relay_ != nullptr) relay_->Finish(std::string(kAbandonedLine));
    std::lock_guard<std::mutex> lock(g_released_mutex);
    g_released.push_back(pid_);
  }

  bool ReadExitCode(uint32_t& exitCode, std::error_code& error) override {
    if (!reaped_) {
      if (!Reap(error) && error) return false;
      if (!reaped_) {
        exitCode = kStillActive;
        return true;
      }
    }
    exitCode = exit_code_;
    return true;
  }

  bool Terminate(uint32_t exitCode, std::error_code& error) override {
    error.clear();
    if (reaped_) return true;
    // The task's whole process group: whatever the task started goes with it.
    if (::kill(-pid_, SIGKILL) != 0 && ::kill(pid_, SIGKILL) != 0 && errno != ESRCH) {
      error.assign(errno, std::system_category());
      return false;
    }
    terminated_ = true;
    exit_code_ = exitCode;
    return true;
  }

  bool StopForTimeLimit(int32_t limitSeconds, std::error_code& error) override {
    error.clear();
    if (reaped_) return true;
    time_limit_ = limitSeconds;
    // The group first, so that what the task started stops with it.
    if (::kill(-pid_, SIGTERM) != 0 && ::kill(pid_, SIGTERM) != 0 && errno != ESRCH) {
      error.assign(errno, std::system_category());
      return false;
    }
    return true;
  }

  // From now on `watch` reaps this process when SIGCHLD says a child ended.
  void Watch(const std::shared_ptr<ChildWatch>& watch) {
    watch_ = watch;
    watch->running.insert(this);
  }

  // Reaps the process if it has ended, without waiting: true when it was reaped now. False
  // with `error` empty while it runs, or with the system's error.
  bool Reap(std::error_code& error) {
    error.clear();
    if (reaped_) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done < 0) {
      error.assign(errno, std::system_category());
      return false;
    }
    if (done == 0) return false;
    reaped_ = true;
    Unwatch();
    if (relay_ != nullptr) {
      const int64_t now = std::time(nullptr);
      relay_->Finish(time_limit_ != 0 ? TimeLimitLine(time_limit_, now) : RunEndLine(status, now));
    }
    if (!terminated_) {
      exit_code_ = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                     : 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
    return true;
  }

 private:
  void Unwatch() {
    if (const auto watch = watch_.lock()) watch->running.erase(this);
    watch_.reset();
  }

  pid_t pid_;
  std::shared_ptr<TOutputRelay> relay_;  // null when the output is the daemon's own
  std::weak_ptr<ChildWatch> watch_;
  bool reaped_ = false;
  bool terminated_ = false;
  uint32_t exit_code_ = 0;
  int32_t time_limit_ = 0;  // set once stopped at its time limit
};

}  // namespace

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

std::vector<std::pair<std::string, std::string>> TaskEnvironment(const LaunchRequest& request) {
  // Nothing of the daemon's own environment: a search path of the system's folders, the home
  // folder of the account the task runs under and a fixed locale, then the task's variables.
  std::string home = "/";
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    home = found->pw_dir;
  }
  std::vector<std::pair<std::string, std::string>> environment = {
      {"PATH", std::string(kTaskSearchPath)}, {"HOME", home}, {"LANG", "C.UTF-8"}};
  for (const auto& variable : request.environment) {
    const auto same = std::find_if(environment.begin(), environment.end(),
                                   [&](const auto& e) { return e.first == variable.first; });
    if (same != environment.end()) {
      same->second = variable.second;
    } else {
      environment.push_back(variable);
    }
  }
  return environment;
}

std::vector<std::string> WithVariables(
    std::vector<std::string> environment,
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::erase_if(environment, [&](const std::string& text) {
    const std::string_view name = std::string_view(text).substr(0, text.find('='));
    return std::any_of(variables.begin(), variables.end(),
                       [&](const auto& variable) { return variable.first == name; });
  });
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

std::vector<std::string> LaunchEnvironment(const LaunchRequest& request) {
  return WithVariables({}, TaskEnvironment(request));
}

std::vector<std::string> CommandArguments(const LaunchRequest& request) {
  std::vector<std::string> arguments;
  if (CommandFileKind(request.file) == CommandKind::kScript) arguments.push_back(kShell);
  arguments.push_back(request.file);
  for (std::string& argument : SplitShellWordsLeniently(request.parameters)) {
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string LaunchFailureText(const LaunchRequest& request, const std::error_code& error) {
  namespace fs = std::filesystem;
  const std::string file = "the command file " + request.file;
  const std::string folder = "the folder " + request.startFolder;
  std::error_code ignored;
  const fs::file_status status = fs::status(request.file, ignored);
  constexpr fs::perms kAnyExecute =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if (!fs::exists(status)) return file + " does not exist";
  if (!fs::is_regular_file(status)) return file + " is not a file";
  if (CommandFileKind(request.file) != CommandKind::kScript &&
      (status.permissions() & kAnyExecute) == fs::perms::none) {
    return file + " is not executable (chmod +x)";
  }
  if (!request.startFolder.empty() && !fs::is_directory(request.startFolder, ignored)) {
    return folder + " it starts in does not exist";
  }
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return "the task's account may not run " + request.file + " or enter " + request.startFolder +
           " (" + error.message() + ")";
  }
  if (error == std::errc::executable_format_error) {
    return file + " is no program this system runs (a script needs a #! line)";
  }
  return request.file + " could not be started in " + request.startFolder + ": " + error.message();
}

namespace {

// The null-terminated pointer array that exec and spawn calls take, into `texts`.
std::vector<char*> ArgumentPointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Owns the spawn attributes and file actions of one launch.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // `outputFd`, when not -1, becomes the process's standard output and error.
  int Prepare(const std::string& startFolder, int outputFd) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    int error = ::posix_spawnattr_setpgroup(&attributes_, 0);
    if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes_, &none);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes_, &all);
    if (error == 0) {
      error = ::posix_spawnattr_setflags(
          &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    if (error == 0) {
      error = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (error == 0 && outputFd != -1) {
      error = ::posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO);
      if (error == 0)
        error = ::posix_spawn_file_actions_adddup2(&actions_, outputFd, STDERR_FILENO);
    }
    if (error == 0 && !startFolder.empty()) {
      error = ::posix_spawn_file_actions_addchdir_np(&actions_, startFolder.c_str());
    }
    // Last, after the output was put in place: whatever else the starter holds open, marked
    // close-on-exec or not (inherited from its own starter, or opened by another thread
    // meanwhile), stays with the starter.
    if (error == 0)
      error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    return error;
  }

  const posix_spawnattr_t* Attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// What a child started under another account does before it runs the program: the steps of
// SpawnSetup::Prepare, then the account switch. Only system calls from here on: the child of a
// process with other threads may use nothing they could have left locked. On failure the
// error number goes back through `report` and the child ends.
[[noreturn]] void ChildFailed(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void BecomeTask(const TaskAccount& account, const char* program, char* const argv[],
                             char* const envp[], const char* startFolder, int outputFd,
                             int report) {
  const auto fail = [report](int error) { ChildFailed(report, error); };
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
  }
  if (::setpgid(0, 0) != 0) fail(errno);
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) fail(errno);
  if (outputFd != -1 &&
      (::dup2(outputFd, STDOUT_FILENO) < 0 || ::dup2(outputFd, STDERR_FILENO) < 0)) {
    fail(errno);
  }
  // Raw system calls: the library's wrappers would try to change every thread of the daemon.
  if (::syscall(SYS_setgroups, account.groups.size(), account.groups.data()) != 0 ||
      ::syscall(SYS_setresgid, account.gid, account.gid, account.gid) != 0 ||
      ::syscall(SYS_setresuid, account.uid, account.uid, account.uid) != 0) {
    fail(errno);
  }
  // A daemon that holds capabilities only to switch accounts passes none on: the task's sets
  // are emptied (a switch between two accounts other than root keeps them otherwise).
  // Emptying the sets below clears the ambient set with them, should this refuse.
  (void)DropAmbientCapabilities();
  if (const std::error_code error = EmptyCapabilitySets()) fail(error.value());
  // Entered as the task's account: a folder it may not enter is the launch's failure.
  if (startFolder[0] != '\0' && ::chdir(startFolder) != 0) fail(errno);
  if (report > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, report - 1, 0);
  ::close_range(report + 1, ~0u, 0);
  sigset_t none_blocked;
  sigemptyset(&none_blocked);
  ::sigprocmask(SIG_SETMASK, &none_blocked, nullptr);
  ::execve(program, argv, envp);
  ChildFailed(report, errno);
}

// Starts `program` as SpawnSetup and posix_spawn would, but under `account`. 0, or the error
// number of whatever step failed (the child is reaped then).
int SpawnAsAccount(const TaskAccount& account, const char* program, char* const argv[],
                   char* const envp[], const std::string& startFolder, int outputFd, pid_t& pid) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  TFile readEnd(report[0]);
  // No handler of the daemon's may run in the child before it has put the standard ones back.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid = ::fork();
  if (pid == 0) {
    BecomeTask(account, program, argv, envp, startFolder.c_str(), outputFd, report[1]);
  }
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid < 0) return forkError;
  // The report's write end closes at the exec: nothing read means the program runs.
  int childError = 0;
  ssize_t got = 0;
  while ((got = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof childError)) return 0;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return childError != 0 ? childError : EIO;
}

// A run's output file and the pipe to it, until the relay takes them over.
class OutputPipe {
 public:
  OutputPipe() = default;
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;
  // A run that never started leaves no file.
  ~OutputPipe() {
    // What cannot be removed is an empty file, found again as a run with no output.
    if (file_ != -1) (void)RemoveRunOutput(path_);
    for (const int fd : {file_, ends_[0], ends_[1]}) {
      if (fd != -1) ::close(fd);
    }
  }

  bool Open(const std::string& path, std::error_code& error) {
    path_ = path;
    file_ = OpenRunOutput(path, error).Release();
    if (file_ == -1) return false;
    if (::pipe2(ends_, O_CLOEXEC) != 0) {
      error.assign(errno, std::system_category());
      return false;
    }
    return true;
  }

  int WriteEnd() const { return ends_[1]; }

  // After the spawn: the parent's write end closes so the pipe ends with the run.
  std::shared_ptr<TOutputRelay> StartRelay(int64_t limit) {
    if (file_ == -1) return nullptr;
    ::close(ends_[1]);
    ends_[1] = -1;
    auto relay = TOutputRelay::Start(ends_[0], file_, path_, limit);
    ends_[0] = file_ = -1;
    return relay;
  }

 private:
  std::string path_;
  int file_ = -1;
  int ends_[2] = {-1, -1};
};

// Reads a captured run's output until the program closes it or the time is up.
void ReadCaptured(int descriptor, std::chrono::steady_clock::time_point deadline,
                  std::size_t maxOutput, CapturedRun& run) {
  char buffer[8192];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      return;
    }
    pollfd watch{descriptor, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      run.timedOut = ready == 0;
      return;
    }
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const std::size_t room = maxOutput - run.output.size();
    run.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  }
}

}  // namespace

CapturedRun RunCaptured(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        std::chrono::milliseconds timeLimit, std::size_t maxOutput) {
  CapturedRun run;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    run.error.assign(errno, std::system_category());
    return run;
  }
  TFile readEnd(ends[0]);
  TFile writeEnd(ends[1]);
  std::vector<std::string> argumentTexts = arguments;
  std::vector<std::string> environmentTexts = environment;
  std::vector<char*> argv = ArgumentPointers(argumentTexts);
  std::vector<char*> envp = ArgumentPointers(environmentTexts);
  SpawnSetup setup;
  int spawned = setup.Prepare({}, ends[1]);
  pid_t pid = 0;
  if (spawned == 0) {
    spawned =
        ::posix_spawn(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), envp.data());
  }
  // The program holds the only write end left, so the output ends when it does.
  std::error_code ignored;
  writeEnd.Close(ignored);
  if (spawned != 0) {
    run.error.assign(spawned, std::system_category());
    return run;
  }
  run.started = true;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  ReadCaptured(ends[0], deadline, maxOutput, run);
  readEnd.Close(ignored);
  // A program that closed its output may still be ending; it gets the rest of its time.
  int status = 0;
  while (!run.timedOut && ::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      run.timedOut = true;
    } else {
      ::usleep(2000);
    }
  }
  if (run.timedOut) {
    if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

void ReapReleasedProcesses() {
  std::lock_guard<std::mutex> lock(g_released_mutex);
  std::erase_if(g_released, [](pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    return done != 0;  // ended (reaped) or no longer ours
  });
}

std::unique_ptr<TProcess> TPosixLauncher::Launch(const LaunchRequest& request,
                                                 std::error_code& error) {
  ReapReleasedProcesses();
  error.clear();
  // A missing or unreadable command file is the launcher's error, not a failed run.
  if (::access(request.file.c_str(), R_OK) != 0) {
    error.assign(errno, std::system_category());
    return nullptr;
  }
  std::vector<std::string> arguments = CommandArguments(request);
  const std::string program = arguments.front();
  std::vector<std::string> environment = LaunchEnvironment(request);
  if (account_.has_value()) environment = WithVariables(environment, {{"HOME", account_->home}});
  std::vector<char*> argv = ArgumentPointers(arguments);
  std::vector<char*> envp = ArgumentPointers(environment);

  OutputPipe output;
  if (!request.outputFile.empty() && !output.Open(request.outputFile, error)) return nullptr;
  pid_t pid = 0;
  int spawned = 0;
  if (account_.has_value()) {
    spawned = SpawnAsAccount(*account_, program.c_str(), argv.data(), envp.data(),
                             request.startFolder, output.WriteEnd(), pid);
  } else {
    SpawnSetup setup;
    spawned = setup.Prepare(request.startFolder, output.WriteEnd());
    if (spawned == 0) {
      spawned = ::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(),
                              argv.data(), envp.data());
    }
  }
  if (spawned != 0) {
    error.assign(spawned, std::system_category());
    return nullptr;
  }
  std::shared_ptr<TOutputRelay> relay = output.StartRelay(output_.limit);
  // The run is started whatever becomes of older runs' files: one that cannot go now stays
  // until the next activation lists the folder again and prunes it.
  if (relay != nullptr) (void)PruneRunOutput(request.outputFile, output_.runsKept);
  auto process = std::make_unique<PosixProcess>(pid, std::move(relay));
  if (watch_ != nullptr) process->Watch(watch_);
  return process;
}

TPosixLauncher::TPosixLauncher(boost::asio::io_context* events, RunOutputSettings output)
    : output_(output) {
  if (events == nullptr) return;
  // Watched before any child is started, so that no end goes unsignalled.
  watch_ = std::make_shared<ChildWatch>(*events);
  watch_->ended = EndedHandler();
  // The signal's handler is installed without SA_RESTART; a child's end must not interrupt the
  // blocking calls of other threads. Stopped children are of no interest.
  struct sigaction action {};
  if (::sigaction(SIGCHLD, nullptr, &action) == 0) {
    action.sa_flags |= SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
  }
  AwaitChildEnds(watch_);
}

TPosixLauncher::~TPosixLauncher() = default;

void TPosixLauncher::AwaitChildEnds(const std::shared_ptr<ChildWatch>& watch) {
  watch->signals.async_wait(
      [weak = std::weak_ptr<ChildWatch>(watch)](const boost::system::error_code& ec, int) {
        const std::shared_ptr<ChildWatch> alive = weak.lock();
        if (ec || alive == nullptr) return;  // the launcher is gone
        // Armed again first: a child that ends from here on is signalled to the next wait.
        AwaitChildEnds(alive);
        bool ended = false;
        const std::vector<PosixProcess*> running(alive->running.begin(), alive->running.end());
        for (PosixProcess* process : running) {
          // A process that cannot be asked is no child of ours any more: nothing to report.
          std::error_code error;
          if (process->Reap(error)) ended = true;
        }
        ReapReleasedProcesses();
        if (ended) ReportEnded(alive->ended);
      });
}

}  // namespace selvane
