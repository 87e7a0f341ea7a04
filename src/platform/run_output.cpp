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
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/text_routines.h"
#include "platform/file.h"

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

std::error_code SystemError() { return {errno, std::system_category()}; }

// The standard library's file system calls report errno values in the generic category.
std::error_code AsSystemError(const std::error_code& error) {
  if (error.category() != std::generic_category()) return error;
  return {error.value(), std::system_category()};
}

// A write that makes no progress is ENOSPC.
std::error_code WriteAll(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    const ssize_t written = ::pwrite(fd, data.data(), data.size(), at);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return SystemError();
    if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
    data.remove_prefix(static_cast<std::size_t>(written));
    at += written;
  }
  return {};
}

// Keeps the first failure of several steps that each go on after one.
void Note(std::error_code& first, const std::error_code& step) {
  if (!first) first = step;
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

// The tail files of output kept in pieces (see TRunOutputWriter).
constexpr std::string_view kTailA = ".a";
constexpr std::string_view kTailB = ".b";
constexpr std::string_view kTailState = ".n";
constexpr std::string_view kTailEnd = ".e";
// The most of an end file that is read: end lines are short.
constexpr std::size_t kMaxEndLines = 4096;
constexpr int kStateDigits = 20;
constexpr std::size_t kStateSize = 2 * kStateDigits + 2;
constexpr int64_t kMaxStateLimit = int64_t{1} << 40;

std::string TailPath(const std::string& path, int64_t turns) {
  return path + std::string(turns % 2 == 0 ? kTailA : kTailB);
}

// "<turns> <limit>\n", in digits of fixed width so that every write of it is one write of the
// same bytes.
std::string StateText(int64_t turns, int64_t limit) {
  char text[kStateSize + 1];
  std::snprintf(text, sizeof text, "%0*lld %0*lld\n", kStateDigits, static_cast<long long>(turns),
                kStateDigits, static_cast<long long>(limit));
  return std::string(text, kStateSize);
}

bool ParseState(const std::string& text, int64_t& turns, int64_t& limit) {
  if (text.size() != kStateSize || text[kStateDigits] != ' ' || text.back() != '\n') return false;
  turns = 0;
  limit = 0;
  for (int i = 0; i < kStateDigits; ++i) {
    const char t = text[static_cast<std::size_t>(i)];
    const char l = text[static_cast<std::size_t>(kStateDigits + 1 + i)];
    if (t < '0' || t > '9' || l < '0' || l > '9') return false;
    // 18 digits already exceed any count kept; more would overflow.
    if (turns > INT64_MAX / 100 || limit > INT64_MAX / 100) return false;
    turns = turns * 10 + (t - '0');
    limit = limit * 10 + (l - '0');
  }
  // A state no writer of this daemon makes (a limit beyond any setting, more turns than the
  // counts can hold) is not taken.
  return limit >= kMinOutputLimit && limit <= kMaxStateLimit && turns <= INT64_MAX / limit;
}

// How `tailBytes` written after the head are shown within `limit`: `dropped` bytes give way to
// the mark and `shown` newest bytes follow it. Within the limit nothing is dropped.
struct TailView {
  int64_t dropped = 0;
  int64_t shown = 0;
};

TailView ViewOfTail(int64_t tailBytes, int64_t limit) {
  const int64_t room = limit - limit / 2;
  if (tailBytes <= room) return {0, tailBytes};
  // The mark of the whole count is sized before the kept output is chosen, so that the mark
  // and the output always fit.
  const int64_t shown =
      std::max<int64_t>(room - static_cast<int64_t>(DropMark(tailBytes).size()), 0);
  return {tailBytes - shown, shown};
}

int64_t FileSize(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

// A run's output past the limit as it is stored: the turns, the limit, and the two tail files.
struct StoredTail {
  int64_t turns = 0;
  int64_t limit = 0;
  TFile current;
  TFile older;
  std::error_code error;  // why a file of the tail could not be opened

  int64_t Room() const { return limit - limit / 2; }
  // Every byte written after the head: the older file is full whenever there is a current.
  int64_t Bytes() const { return turns * Room() + std::max<int64_t>(FileSize(current.Get()), 0); }
};

// Opens the tail of the run at `path`; false when its output is one file.
bool OpenStoredTail(const std::string& path, int flags, StoredTail& tail) {
  TFile state(::open((path + std::string(kTailState)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!state.IsOpen()) {
    tail.error = SystemError();
    return false;
  }
  if (!ParseState(ReadAt(state.Get(), 0, kStateSize), tail.turns, tail.limit)) return false;
  tail.current = TFile(::open(TailPath(path, tail.turns).c_str(), flags | O_CLOEXEC | O_NOFOLLOW));
  if (!tail.current.IsOpen()) tail.error = SystemError();
  if (tail.turns > 0) {
    tail.older =
        TFile(::open(TailPath(path, tail.turns - 1).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  }
  return tail.current.IsOpen();
}

// The runs kept per task, for each Output folder this process has used: built by one listing
// of the folder and kept current by the functions below that make and remove run files, so
// that no request or dispatch lists a folder. The Output folder is listed again when it was
// made anew or its queue folders changed (one stat per use tells). Used from the loop and from
// tests' threads; guarded by one mutex.
class OutputIndex {
 public:
  using TaskKey = std::pair<int32_t, int32_t>;
  using Runs = std::map<TaskKey, std::vector<int32_t>>;

  // Calls `use` with the runs of the Output folder `outputFolder`, listed again when `relist`.
  // Why a listing failed goes to `listing` (a missing folder holds no runs: no failure).
  template <typename Use>
  auto With(const std::string& outputFolder, bool relist, Use use,
            std::error_code* listing = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    Folder& folder = folders_[outputFolder];
    struct stat status {};
    Stamp stamp;
    if (::stat(outputFolder.c_str(), &status) == 0) {
      stamp = {status.st_dev, status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    }
    if (relist || !folder.listed || folder.stamp != stamp) {
      std::error_code error;
      folder.runs = List(outputFolder, error);
      if (listing != nullptr) *listing = error;
      folder.listed = true;
      folder.stamp = stamp;
    }
    return use(folder.runs);
  }

 private:
  // What tells an Output folder made anew, or one whose queue folders came or went (both
  // rare), from the one listed.
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Folder {
    bool listed = false;
    Stamp stamp;
    Runs runs;
  };

  static Runs List(const std::string& outputFolder, std::error_code& error) {
    Runs runs;
    for (const auto& queue : fs::directory_iterator(outputFolder, error)) {
      const int32_t queueId = NumberAfter(queue.path().filename().string(), 'Q', 3);
      if (queueId == 0) continue;
      std::error_code inner;
      for (const auto& file : fs::directory_iterator(queue.path(), inner)) {
        const std::string name = file.path().filename().string();
        const int32_t taskId = NumberAfter(name, 'T', 8);
        if (taskId == 0) continue;
        if (const int32_t run = RunOfName(name, TaskPrefix(taskId)); run > 0) {
          runs[{queueId, taskId}].push_back(run);
        }
      }
    }
    for (auto& [task, list] : runs) std::sort(list.begin(), list.end());
    if (error == std::errc::no_such_file_or_directory) error.clear();
    error = AsSystemError(error);
    return runs;
  }

  std::mutex mutex_;
  std::map<std::string, Folder> folders_;
};

OutputIndex& Index() {
  static OutputIndex index;
  return index;
}

// The Output folder a key of the index: without a separator at its end.
std::string OutputFolderKey(const fs::path& folder) {
  std::string key = folder.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

std::string OutputFolderOf(const std::string& dataFolder) {
  return OutputFolderKey(fs::path(JoinPath(dataFolder, kOutputFolderName)));
}

// The Output folder of a run file's path ("<folder>/Q001/T...-R....log").
std::string OutputFolderOfRun(const std::string& path) {
  return OutputFolderKey(fs::path(path).parent_path().parent_path());
}

// Removes a run's file and its tail files; a file that is missing is no failure.
std::error_code RemoveRunFiles(const std::string& path) {
  std::error_code first;
  for (const std::string_view suffix : {std::string_view(), kTailA, kTailB, kTailState, kTailEnd}) {
    if (::unlink((path + std::string(suffix)).c_str()) != 0 && errno != ENOENT) {
      Note(first, SystemError());
    }
  }
  return first;
}

class PipeRelay final : public TOutputRelay, public std::enable_shared_from_this<PipeRelay> {
 public:
  PipeRelay(int pipeFd, int fileFd, std::string path, int64_t limit)
      : pipe_fd_(pipeFd), file_fd_(fileFd), writer_(fileFd, std::move(path), limit) {}

  void Run() {
    std::array<char, kReadChunk> buffer;
    bool open = true;
    while (true) {
      if (open) {
        pollfd poller{pipe_fd_, POLLIN, 0};
        if (::poll(&poller, 1, kPollMilliseconds) > 0) {
          const ssize_t got = ::read(pipe_fd_, buffer.data(), buffer.size());
          if (got > 0) {
            // Output the disk cannot take is lost; the run goes on and so does the daemon.
            (void)writer_.Append(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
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
    // Nobody waits for the relay: what fails here shows as output missing its end, or one
    // still taken for writing until the next activation closes it.
    (void)writer_.AppendEnd(*end_line_);
    (void)::fchmod(file_fd_, kFinished);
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
  TRunOutputWriter writer_;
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

TRunOutputWriter::TRunOutputWriter(int fileFd, std::string path, int64_t limit)
    : file_fd_(fileFd), path_(std::move(path)), limit_(std::max(limit, kMinOutputLimit)) {
  size_ = std::max<int64_t>(FileSize(file_fd_), 0);
}

bool TRunOutputWriter::Resume(std::error_code& error) {
  error.clear();
  StoredTail tail;
  if (!OpenStoredTail(path_, O_RDWR, tail)) {
    // Output in one file has no state file; one whose pieces cannot be opened has.
    if (::access((path_ + std::string(kTailState)).c_str(), F_OK) != 0) return true;
    error = tail.error ? tail.error : std::make_error_code(std::errc::io_error);
    return false;
  }
  limit_ = tail.limit;
  turns_ = tail.turns;
  current_ = std::move(tail.current);
  current_size_ = std::max<int64_t>(FileSize(current_.Get()), 0);
  split_ = true;
  return true;
}

std::error_code TRunOutputWriter::Append(std::string_view data) {
  if (split_) return AppendTail(data);
  if (size_ + static_cast<int64_t>(data.size()) <= limit_) {
    const std::error_code error = WriteAll(file_fd_, data, static_cast<off_t>(size_));
    size_ += static_cast<int64_t>(data.size());
    return error;
  }
  std::error_code first;
  const int64_t head = limit_ / 2;
  if (size_ < head) {
    const std::size_t fill = static_cast<std::size_t>(head - size_);
    Note(first, WriteAll(file_fd_, data.substr(0, fill), static_cast<off_t>(size_)));
    data.remove_prefix(fill);
    size_ = head;
  }
  Note(first, Split(head));
  Note(first, AppendTail(data));
  return first;
}

std::error_code TRunOutputWriter::AppendEnd(std::string_view endLine) {
  if (split_) {
    TFile end(::open((path_ + std::string(kTailEnd)).c_str(),
                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kWriting));
    if (!end.IsOpen()) return SystemError();
    return WriteAll(end.Get(), endLine, 0);
  }
  const off_t end = ::lseek(file_fd_, 0, SEEK_END);
  return WriteAll(file_fd_, endLine, end < 0 ? 0 : end);
}

// The limit is passed: what followed the head moves to the first tail file, then the state
// says the output is split, then the run's file is cut to the head. A reader takes the file
// whole until the state is there, and only its head after.
std::error_code TRunOutputWriter::Split(int64_t head) {
  std::error_code first;
  const std::string moved =
      ReadAt(file_fd_, static_cast<off_t>(head), static_cast<std::size_t>(size_ - head));
  current_ = TFile(::open(TailPath(path_, 0).c_str(),
                          O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kWriting));
  if (!current_.IsOpen()) Note(first, SystemError());
  Note(first, WriteAll(current_.Get(), moved, 0));
  current_size_ = static_cast<int64_t>(moved.size());
  turns_ = 0;
  Note(first, WriteState());
  if (::ftruncate(file_fd_, static_cast<off_t>(head)) != 0) Note(first, SystemError());
  size_ = head;
  split_ = true;
  return first;
}

std::error_code TRunOutputWriter::AppendTail(std::string_view data) {
  std::error_code first;
  const int64_t room = limit_ - limit_ / 2;
  while (!data.empty()) {
    if (current_size_ >= room) Note(first, Turn());
    const std::size_t part = static_cast<std::size_t>(
        std::min<int64_t>(room - current_size_, static_cast<int64_t>(data.size())));
    Note(first, WriteAll(current_.Get(), data.substr(0, part), static_cast<off_t>(current_size_)));
    current_size_ += static_cast<int64_t>(part);
    data.remove_prefix(part);
  }
  return first;
}

// The current tail file is full: the other one is emptied and becomes the current. Until the
// state says so, readers take the full file as the current one and nothing as older, which
// shows the same newest output.
std::error_code TRunOutputWriter::Turn() {
  std::error_code first;
  // Removed and made anew rather than truncated: the file system would write a truncated
  // file's new data out at its close (a flush per turn), which a new file does not ask for.
  const std::string next = TailPath(path_, turns_ + 1);
  if (::unlink(next.c_str()) != 0 && errno != ENOENT) Note(first, SystemError());
  current_ =
      TFile(::open(next.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kWriting));
  if (!current_.IsOpen()) Note(first, SystemError());
  ++turns_;
  Note(first, WriteState());
  current_size_ = 0;
  return first;
}

std::error_code TRunOutputWriter::WriteState() {
  TFile state(::open((path_ + std::string(kTailState)).c_str(),
                     O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kWriting));
  if (!state.IsOpen()) return SystemError();
  return WriteAll(state.Get(), StateText(turns_, limit_), 0);
}

std::string QueueOutputFolder(const std::string& dataFolder, int32_t queueId) {
  return JoinPath(JoinPath(dataFolder, kOutputFolderName), Numbered('Q', queueId, 3));
}

std::string RunOutputPath(const std::string& dataFolder, int32_t queueId, int32_t taskId,
                          int32_t run) {
  return JoinPath(QueueOutputFolder(dataFolder, queueId),
                  TaskPrefix(taskId) + Numbered('R', run, 4).substr(1) + ".log");
}

std::vector<int32_t> KeptRuns(const std::string& dataFolder, int32_t queueId, int32_t taskId) {
  return Index().With(OutputFolderOf(dataFolder), false, [&](const OutputIndex::Runs& runs) {
    const auto found = runs.find({queueId, taskId});
    return found == runs.end() ? std::vector<int32_t>() : found->second;
  });
}

std::string NextRunOutputPath(const std::string& dataFolder, int32_t queueId, int32_t taskId) {
  const std::vector<int32_t> runs = KeptRuns(dataFolder, queueId, taskId);
  return RunOutputPath(dataFolder, queueId, taskId, runs.empty() ? 1 : runs.back() + 1);
}

std::error_code IndexRunOutput(const std::string& dataFolder) {
  std::error_code error;
  Index().With(
      OutputFolderOf(dataFolder), true, [](const OutputIndex::Runs&) {}, &error);
  return error;
}

std::error_code PruneRunOutput(const std::string& path, int32_t keep) {
  const RunOutputName name = ParseRunOutputPath(path);
  if (name.run == 0) return {};
  std::error_code first;
  const fs::path queueFolder = fs::path(path).parent_path();
  const std::size_t kept = static_cast<std::size_t>(std::max(keep, 1));
  Index().With(OutputFolderOfRun(path), false, [&](OutputIndex::Runs& runs) {
    const auto found = runs.find({name.queueId, name.taskId});
    if (found == runs.end() || found->second.size() <= kept) return;
    std::vector<int32_t>& list = found->second;
    const auto gone = list.end() - static_cast<std::ptrdiff_t>(kept);
    for (auto run = list.begin(); run != gone; ++run) {
      Note(first, RemoveRunFiles((queueFolder / (TaskPrefix(name.taskId) +
                                                 Numbered('R', *run, 4).substr(1) + ".log"))
                                     .string()));
    }
    list.erase(list.begin(), gone);
  });
  return first;
}

std::error_code RemoveRunOutput(const std::string& path) {
  const RunOutputName name = ParseRunOutputPath(path);
  const std::error_code error = RemoveRunFiles(path);
  if (name.run == 0) return error;
  Index().With(OutputFolderOfRun(path), false, [&](OutputIndex::Runs& runs) {
    const auto found = runs.find({name.queueId, name.taskId});
    if (found == runs.end()) return;
    std::erase(found->second, name.run);
    if (found->second.empty()) runs.erase(found);
  });
  return error;
}

std::error_code RemoveOutputExcept(
    const std::string& dataFolder,
    const std::function<bool(int32_t queueId, int32_t taskId)>& exists) {
  std::error_code first;
  Index().With(OutputFolderOf(dataFolder), false, [&](OutputIndex::Runs& runs) {
    for (auto task = runs.begin(); task != runs.end();) {
      const auto [queueId, taskId] = task->first;
      if (exists(queueId, taskId)) {
        ++task;
        continue;
      }
      for (const int32_t run : task->second) {
        Note(first, RemoveRunFiles(RunOutputPath(dataFolder, queueId, taskId, run)));
      }
      task = runs.erase(task);
    }
  });
  return first;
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
  Index().With(OutputFolderOf(dataFolder), false, [&](const OutputIndex::Runs& runs) {
    for (const auto& [task, list] : runs) {
      for (const int32_t run : list) {
        std::string path = RunOutputPath(dataFolder, task.first, task.second, run);
        if (RunStillWriting(path)) unfinished.push_back(std::move(path));
      }
    }
  });
  return unfinished;
}

std::error_code CloseAbandonedOutput(const std::string& dataFolder,
                                     const std::set<std::string>& followed) {
  std::error_code first;
  for (const std::string& path : UnfinishedRunOutput(dataFolder)) {
    if (!followed.contains(path)) Note(first, FinishRunOutput(path, kAbandonedLine));
  }
  return first;
}

std::error_code FinishRunOutput(const std::string& path, std::string_view endLine) {
  TFile file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsOpen()) return SystemError();
  // The limit matters only for output that was kept in pieces, and then the pieces say it.
  TRunOutputWriter writer(file.Get(), path, INT64_MAX);
  std::error_code first;
  if (writer.Resume(first)) first = writer.AppendEnd(endLine);
  if (::fchmod(file.Get(), kFinished) != 0) Note(first, SystemError());
  return first;
}

std::error_code LimitRunOutput(const std::string& path, int64_t limit) {
  limit = std::max(limit, kMinOutputLimit);
  TFile file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsOpen()) return SystemError();
  const int64_t head = limit / 2;
  const int64_t size = FileSize(file.Get());
  if (size < 0) return SystemError();
  if (size <= limit) return {};
  // The head stays; the mark and the newest output that fits follow it, as the relay shows
  // output past the limit.
  const TailView view = ViewOfTail(size - head, limit);
  std::string kept = DropMark(view.dropped);
  kept += ReadAt(file.Get(), static_cast<off_t>(size - view.shown),
                 static_cast<std::size_t>(view.shown));
  if (static_cast<int64_t>(kept.size()) !=
      static_cast<int64_t>(DropMark(view.dropped).size()) + view.shown) {
    // Read short: the file changed or failed under the reader; it stays as it was.
    return std::make_error_code(std::errc::io_error);
  }
  if (const std::error_code error = WriteAll(file.Get(), kept, static_cast<off_t>(head))) {
    return error;
  }
  if (::ftruncate(file.Get(), static_cast<off_t>(head + static_cast<int64_t>(kept.size()))) != 0) {
    return SystemError();
  }
  return {};
}

bool RunStillWriting(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

bool ReadRunOutput(const std::string& path, int64_t offset, std::size_t count, std::string& data,
                   int32_t& size, std::error_code& error) {
  data.clear();
  size = 0;
  error.clear();
  TFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsOpen()) {
    error = SystemError();
    return false;
  }
  const int64_t fileSize = FileSize(file.Get());
  if (fileSize < 0) {
    error = SystemError();
    return false;
  }
  StoredTail tail;
  if (!OpenStoredTail(path, O_RDONLY, tail)) {
    size = static_cast<int32_t>(std::min<int64_t>(fileSize, INT32_MAX));
    if (offset < size) {
      data = ReadAt(file.Get(), static_cast<off_t>(offset),
                    std::min(count, static_cast<std::size_t>(size - offset)));
    }
    return true;
  }
  // The pieces in their order: the head, the mark, the newest output of the tail files.
  const int64_t head = std::min(fileSize, tail.limit / 2);
  const int64_t room = tail.Room();
  const int64_t bytes = tail.Bytes();
  const TailView view = ViewOfTail(bytes, tail.limit);
  const std::string mark = view.dropped > 0 ? DropMark(view.dropped) : std::string();
  // A run whose end has not been written has no end file.
  std::string endLines;
  std::error_code noEnd;
  (void)ReadFileStart(path + std::string(kTailEnd), kMaxEndLines, endLines, noEnd);
  const int64_t whole =
      head + static_cast<int64_t>(mark.size()) + view.shown + static_cast<int64_t>(endLines.size());
  size = static_cast<int32_t>(std::min<int64_t>(whole, INT32_MAX));
  const int64_t end = std::min<int64_t>(size, offset + static_cast<int64_t>(count));
  int64_t at = offset;
  if (at < std::min(head, end)) {
    data += ReadAt(file.Get(), static_cast<off_t>(at),
                   static_cast<std::size_t>(std::min(head, end) - at));
    at = head;
  }
  const int64_t markEnd = head + static_cast<int64_t>(mark.size());
  if (at < std::min(markEnd, end)) {
    data += mark.substr(static_cast<std::size_t>(at - head),
                        static_cast<std::size_t>(std::min(markEnd, end) - at));
    at = markEnd;
  }
  // Positions in all the bytes written after the head: the current file starts at
  // turns * room, the older one a room before it.
  const int64_t currentStart = tail.turns * room;
  const int64_t shownEnd = markEnd + view.shown;
  for (int64_t position = bytes - view.shown + (at - markEnd); at < std::min(end, shownEnd);) {
    const bool inCurrent = position >= currentStart;
    const int64_t within = inCurrent ? position - currentStart : position - (currentStart - room);
    const int64_t part =
        std::min(std::min(end, shownEnd) - at, inCurrent ? INT64_MAX : currentStart - position);
    const std::string piece = ReadAt((inCurrent ? tail.current : tail.older).Get(),
                                     static_cast<off_t>(within), static_cast<std::size_t>(part));
    data += piece;
    if (static_cast<int64_t>(piece.size()) < part) break;  // a tail file shorter than it was
    at += part;
    position += part;
  }
  if (at >= shownEnd && at < end) {
    data += endLines.substr(static_cast<std::size_t>(at - shownEnd),
                            static_cast<std::size_t>(end - at));
  }
  return true;
}

std::string RunEndLine(int waitStatus, int64_t endTime) {
  const std::string how = WIFSIGNALED(waitStatus)
                              ? "killed by signal " + std::to_string(WTERMSIG(waitStatus))
                              : "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
  return "\n--- run " + how + " at " + UtcStamp(endTime) + " ---\n";
}

std::string TimeLimitLine(int32_t limitSeconds, int64_t endTime) {
  return "\n--- run killed after its time limit of " + DurationText(limitSeconds) + " at " +
         UtcStamp(endTime) + " ---\n";
}

std::string CancelledBeforeStartLine(int64_t endTime) {
  return "\n--- run cancelled before it started at " + UtcStamp(endTime) + " ---\n";
}

std::string EndNotReportedLine(std::string_view why, int64_t noticed) {
  return "\n--- run ended unseen: " + std::string(why) + "; found gone at " + UtcStamp(noticed) +
         " ---\n";
}

namespace {

// Adds the run whose file is at `path` to the kept runs of its task.
void ListKeptRun(const std::string& path) {
  if (const RunOutputName name = ParseRunOutputPath(path); name.run != 0) {
    Index().With(OutputFolderOfRun(path), false, [&](OutputIndex::Runs& runs) {
      std::vector<int32_t>& list = runs[{name.queueId, name.taskId}];
      if (const auto at = std::lower_bound(list.begin(), list.end(), name.run);
          at == list.end() || *at != name.run) {
        list.insert(at, name.run);
      }
    });
  }
}

// The end line of a run that never started: why, and what the scheduler did when.
std::string NotStarted(std::string_view why, std::string_view when, int64_t time) {
  return "\n--- run not started: " + std::string(why) + "; " + std::string(when) + " at " +
         UtcStamp(time) + " ---\n";
}

}  // namespace

std::string NotLaunchedLine(int64_t noticed) {
  return NotStarted("the scheduler stopped before its start could be confirmed", "found so",
                    noticed);
}

std::string NotStartedLine(std::string_view why, int64_t tried) {
  return NotStarted(why, "tried", tried);
}

std::error_code WriteNotLaunchedOutput(const std::string& path, std::string_view endLine) {
  // A folder that cannot be made shows as the open's own failure.
  (void)MakeRunOutputFolder(path);
  TFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFinished));
  if (!file.IsOpen()) return SystemError();
  std::error_code first = WriteAll(file.Get(), endLine, 0);
  // The mode of a new file is what the umask leaves of kFinished.
  if (::fchmod(file.Get(), kFinished) != 0) Note(first, SystemError());
  ListKeptRun(path);
  return first;
}

std::shared_ptr<TOutputRelay> TOutputRelay::Start(int pipeFd, int fileFd, std::string path,
                                                  int64_t limit) {
  auto relay = std::make_shared<PipeRelay>(pipeFd, fileFd, std::move(path), limit);
  std::thread([relay] { relay->Run(); }).detach();
  return relay;
}

std::error_code MakeRunOutputFolder(const std::string& path) {
  const fs::path file(path);
  std::error_code error;
  // The folders made here are private, whatever the umask made of them; folders that were
  // there already keep their modes.
  std::vector<fs::path> made;
  for (fs::path folder = file.parent_path(); !folder.empty() && !fs::exists(folder, error);
       folder = folder.parent_path()) {
    made.push_back(folder);
  }
  if (fs::create_directories(file.parent_path(), error); error) return AsSystemError(error);
  for (const fs::path& folder : made) {
    if (::chmod(folder.c_str(), kPrivateFolder) != 0) Note(error, SystemError());
  }
  return error;
}

TFile OpenRunOutput(const std::string& path, std::error_code& error) {
  // A folder that cannot be made shows as the open's own failure.
  (void)MakeRunOutputFolder(path);
  // Tail files of an earlier run of the same number would be taken for this run's. Best effort:
  // the run's own file is made anew below either way.
  (void)RemoveRunFiles(path);
  // Read as well as written: when the limit is first passed, what followed the head is moved.
  TFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kWriting));
  if (!file.IsOpen()) {
    error = SystemError();
    return file;
  }
  error.clear();
  ListKeptRun(path);
  return file;
}

}  // namespace selvane
