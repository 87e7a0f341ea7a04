#include "platform/run_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/text_routines.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kWriting = 0600;
constexpr mode_t kFinished = 0400;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kPollMilliseconds = 250;
// How long the end line waits for the pipe to close after the run's process has ended.
constexpr auto kDrainAfterEnd = std::chrono::seconds(2);

std::string Numbered(char letter, int32_t number, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%0*d", letter, digits, number);
  return text;
}

std::string TaskPrefix(int32_t taskId) { return Numbered('T', taskId, 8) + "-R"; }

// The run number of a file name "T<task>-R<run>.log" of the given task prefix, or 0.
int32_t RunOfName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".log")) return 0;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  int32_t run = 0;
  if (digits.empty() || digits.size() > 9 || !ParseInt32(std::string(digits), run)) return 0;
  return run > 0 ? run : 0;
}

// "Q001" -> 1 and "T00000042-R0007.log" -> 42; 0 for other names.
int32_t NumberAfter(std::string_view name, char letter, std::size_t digits) {
  if (name.size() < digits + 1 || name[0] != letter) return 0;
  int32_t number = 0;
  for (std::size_t i = 1; i <= digits; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

void WriteAll(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    const ssize_t written = ::pwrite(fd, data.data(), data.size(), at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a full disk loses output, never the daemon
    data.remove_prefix(static_cast<std::size_t>(written));
    at += written;
  }
}

std::string ReadAt(int fd, off_t at, std::size_t count) {
  std::string data(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(fd, data.data() + done, count - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  data.resize(done);
  return data;
}

std::string DropMark(int64_t dropped) {
  return "\n[... " + std::to_string(dropped) + " bytes of output dropped ...]\n";
}

class PipeRelay final : public TOutputRelay, public std::enable_shared_from_this<PipeRelay> {
 public:
  PipeRelay(int pipeFd, int fileFd, int64_t limit)
      : pipe_fd_(pipeFd), file_fd_(fileFd), limit_(limit) {}

  void Run() {
    std::array<char, kReadChunk> buffer;
    bool open = true;
    while (true) {
      if (open) {
        pollfd poller{pipe_fd_, POLLIN, 0};
        if (::poll(&poller, 1, kPollMilliseconds) > 0) {
          const ssize_t got = ::read(pipe_fd_, buffer.data(), buffer.size());
          if (got > 0) {
            AppendWithinLimit(file_fd_,
                              std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                              limit_, dropped_);
            continue;
          }
          if (got == 0 || errno != EINTR) open = false;
        }
      }
      std::unique_lock<std::mutex> lock(mutex_);
      if (!open && !end_line_) wake_.wait(lock, [this] { return end_line_.has_value(); });
      if (end_line_ &&
          (!open || std::chrono::steady_clock::now() - finished_at_ >= kDrainAfterEnd)) {
        break;
      }
    }
    ::close(pipe_fd_);
    const off_t end = ::lseek(file_fd_, 0, SEEK_END);
    WriteAll(file_fd_, *end_line_, end < 0 ? 0 : end);
    ::fchmod(file_fd_, kFinished);
    ::close(file_fd_);
  }

  void Finish(std::string endLine) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (end_line_) return;
    end_line_ = std::move(endLine);
    finished_at_ = std::chrono::steady_clock::now();
    wake_.notify_all();
  }

 private:
  int pipe_fd_;
  int file_fd_;
  int64_t limit_;
  int64_t dropped_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::string> end_line_;
  std::chrono::steady_clock::time_point finished_at_;
};

// A Unix time as "2026-12-13 20:10:54 UTC".
std::string UtcStamp(int64_t time) {
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return stamp;
}

}  // namespace

std::string QueueOutputFolder(const std::string& dataFolder, int32_t queueId) {
  return JoinPath(JoinPath(dataFolder, kOutputFolderName), Numbered('Q', queueId, 3));
}

std::string RunOutputPath(const std::string& dataFolder, int32_t queueId, int32_t taskId,
                          int32_t run) {
  return JoinPath(QueueOutputFolder(dataFolder, queueId),
                  TaskPrefix(taskId) + Numbered('R', run, 4).substr(1) + ".log");
}

std::vector<int32_t> KeptRuns(const std::string& dataFolder, int32_t queueId, int32_t taskId) {
  std::vector<int32_t> runs;
  const std::string prefix = TaskPrefix(taskId);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(QueueOutputFolder(dataFolder, queueId), error)) {
    if (const int32_t run = RunOfName(entry.path().filename().string(), prefix); run > 0) {
      runs.push_back(run);
    }
  }
  std::sort(runs.begin(), runs.end());
  return runs;
}

std::string NextRunOutputPath(const std::string& dataFolder, int32_t queueId, int32_t taskId) {
  const std::vector<int32_t> runs = KeptRuns(dataFolder, queueId, taskId);
  return RunOutputPath(dataFolder, queueId, taskId, runs.empty() ? 1 : runs.back() + 1);
}

void PruneRunOutput(const std::string& path, int32_t keep) {
  const fs::path file(path);
  const std::string name = file.filename().string();
  const auto dash = name.find("-R");
  if (dash == std::string::npos) return;
  const std::string prefix = name.substr(0, dash + 2);
  std::vector<int32_t> runs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
    if (const int32_t run = RunOfName(entry.path().filename().string(), prefix); run > 0) {
      runs.push_back(run);
    }
  }
  std::sort(runs.begin(), runs.end());
  const std::size_t kept = static_cast<std::size_t>(std::max(keep, 1));
  for (std::size_t i = 0; i + kept < runs.size(); ++i) {
    fs::remove(file.parent_path() / (prefix + Numbered('R', runs[i], 4).substr(1) + ".log"), error);
  }
}

void RemoveOutputExcept(const std::string& dataFolder,
                        const std::set<std::pair<int32_t, int32_t>>& existing) {
  std::error_code error;
  for (const auto& queue : fs::directory_iterator(JoinPath(dataFolder, kOutputFolderName), error)) {
    const int32_t queueId = NumberAfter(queue.path().filename().string(), 'Q', 3);
    if (queueId == 0) continue;
    std::error_code inner;
    for (const auto& file : fs::directory_iterator(queue.path(), inner)) {
      const int32_t taskId = NumberAfter(file.path().filename().string(), 'T', 8);
      if (taskId != 0 && !existing.contains({queueId, taskId})) fs::remove(file.path(), inner);
    }
  }
}

RunOutputName ParseRunOutputPath(const std::string& path) {
  const fs::path file(path);
  const std::string name = file.filename().string();
  RunOutputName parsed;
  parsed.queueId = NumberAfter(file.parent_path().filename().string(), 'Q', 3);
  parsed.taskId = NumberAfter(name, 'T', 8);
  if (parsed.taskId != 0) parsed.run = RunOfName(name, TaskPrefix(parsed.taskId));
  if (parsed.queueId == 0 || parsed.run == 0) return {};
  return parsed;
}

std::vector<std::string> UnfinishedRunOutput(const std::string& dataFolder) {
  std::vector<std::string> unfinished;
  std::error_code error;
  for (const auto& queue : fs::directory_iterator(JoinPath(dataFolder, kOutputFolderName), error)) {
    std::error_code inner;
    for (const auto& file : fs::directory_iterator(queue.path(), inner)) {
      std::string path = file.path().string();
      if (path.ends_with(".log") && RunStillWriting(path)) unfinished.push_back(std::move(path));
    }
  }
  return unfinished;
}

void CloseAbandonedOutput(const std::string& dataFolder, const std::set<std::string>& followed) {
  for (const std::string& path : UnfinishedRunOutput(dataFolder)) {
    if (!followed.contains(path)) FinishRunOutput(path, kAbandonedLine);
  }
}

void FinishRunOutput(const std::string& path, std::string_view endLine) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd == -1) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, endLine.data(), endLine.size());
  ::fchmod(fd, kFinished);
  ::close(fd);
}

void LimitRunOutput(const std::string& path, int64_t limit) {
  limit = std::max(limit, kMinOutputLimit);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd == -1) return;
  struct stat status {};
  const int64_t head = limit / 2;
  if (::fstat(fd, &status) == 0 && status.st_size > limit) {
    // The newest output that can be kept, and a byte more so that it does not fit, is read
    // back and appended to the head again, as a relay would have appended it.
    const int64_t keep = limit - head + 1;
    const std::string tail =
        ReadAt(fd, static_cast<off_t>(status.st_size - keep), static_cast<std::size_t>(keep));
    int64_t dropped = status.st_size - head - static_cast<int64_t>(tail.size());
    if (static_cast<int64_t>(tail.size()) == keep && ::ftruncate(fd, head) == 0) {
      AppendWithinLimit(fd, tail, limit, dropped);
    }
  }
  ::close(fd);
}

bool RunStillWriting(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

void ReadRunOutput(const std::string& path, int64_t offset, std::size_t count, std::string& data,
                   int32_t& size) {
  data.clear();
  size = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd == -1) return;
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    size = static_cast<int32_t>(std::min<int64_t>(status.st_size, INT32_MAX));
    if (offset < size) {
      data = ReadAt(fd, static_cast<off_t>(offset),
                    std::min(count, static_cast<std::size_t>(size - offset)));
    }
  }
  ::close(fd);
}

std::string RunEndLine(int waitStatus, int64_t endTime) {
  const std::string how = WIFSIGNALED(waitStatus)
                              ? "killed by signal " + std::to_string(WTERMSIG(waitStatus))
                              : "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
  return "\n--- run " + how + " at " + UtcStamp(endTime) + " ---\n";
}

std::string CancelledBeforeStartLine(int64_t endTime) {
  return "\n--- run cancelled before it started at " + UtcStamp(endTime) + " ---\n";
}

std::string EndNotReportedLine(std::string_view why, int64_t noticed) {
  return "\n--- run ended unseen: " + std::string(why) + "; found gone at " + UtcStamp(noticed) +
         " ---\n";
}

std::shared_ptr<TOutputRelay> TOutputRelay::Start(int pipeFd, int fileFd, int64_t limit) {
  auto relay = std::make_shared<PipeRelay>(pipeFd, fileFd, std::max(limit, kMinOutputLimit));
  std::thread([relay] { relay->Run(); }).detach();
  return relay;
}

void MakeRunOutputFolder(const std::string& path) {
  const fs::path file(path);
  std::error_code error;
  // The folders made here are private, whatever the umask made of them; folders that were
  // there already keep their modes.
  std::vector<fs::path> made;
  for (fs::path folder = file.parent_path(); !folder.empty() && !fs::exists(folder, error);
       folder = folder.parent_path()) {
    made.push_back(folder);
  }
  fs::create_directories(file.parent_path(), error);
  for (const fs::path& folder : made) ::chmod(folder.c_str(), kPrivateFolder);
}

int OpenRunOutput(const std::string& path) {
  MakeRunOutputFolder(path);
  // Read as well as written: past the limit the kept tail is read back and moved.
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kWriting);
}

void AppendWithinLimit(int fileFd, std::string_view data, int64_t limit, int64_t& dropped) {
  const int64_t head = limit / 2;
  struct stat status {};
  if (::fstat(fileFd, &status) != 0) return;
  int64_t size = status.st_size;
  if (size < head) {
    const std::size_t fill =
        static_cast<std::size_t>(std::min<int64_t>(head - size, static_cast<int64_t>(data.size())));
    WriteAll(fileFd, data.substr(0, fill), static_cast<off_t>(size));
    data.remove_prefix(fill);
    size += static_cast<int64_t>(fill);
  }
  if (data.empty()) return;
  if (size + static_cast<int64_t>(data.size()) <= limit) {
    WriteAll(fileFd, data, static_cast<off_t>(size));
    return;
  }
  // Over the limit: the head stays, then the mark, then the newest output that still fits.
  const int64_t tailStart =
      head + (dropped > 0 ? static_cast<int64_t>(DropMark(dropped).size()) : 0);
  std::string tail = ReadAt(fileFd, static_cast<off_t>(tailStart),
                            static_cast<std::size_t>(std::max<int64_t>(size - tailStart, 0)));
  tail.append(data);
  const int64_t total = dropped + static_cast<int64_t>(tail.size());
  // The mark of the new total, sized before the kept tail is chosen.
  const std::string guess = DropMark(total);
  const int64_t keep = std::max<int64_t>(limit - head - static_cast<int64_t>(guess.size()), 0);
  // Never negative, even when the file was shorter than it should be.
  const int64_t cut = std::max<int64_t>(static_cast<int64_t>(tail.size()) - keep, 0);
  dropped += cut;
  std::string rewritten = DropMark(dropped);
  rewritten.append(tail, static_cast<std::size_t>(cut), std::string::npos);
  WriteAll(fileFd, rewritten, static_cast<off_t>(head));
  // When the truncation fails the file keeps stale bytes at its end until the next rewrite.
  [[maybe_unused]] const int truncated =
      ::ftruncate(fileFd, static_cast<off_t>(head + static_cast<int64_t>(rewritten.size())));
}

}  // namespace selvane
