// A save or checkpoint that is interrupted at any instant leaves a store and journal that
// activate and hold every change the saver saw acknowledged, and no change that was never made.
//
// How the test shows it: a child process (store_saver) activates the store as the service does
// (activation folds the journal into a new store file) and then saves numbered configurations in
// a loop (save_generations.h: every save adds, edits and purges tasks and changes every kind of
// document, each of which carries the number), making a checkpoint after every third save. It
// reports "B n" before it starts on configuration n, "D n" once Save has returned, and "C n" /
// "F n" around a checkpoint. The test kills it with SIGKILL at a random instant (in a journal
// append, in a checkpoint, which ends with the journal being emptied, or while it activates),
// then activates the store itself as the service and checks, with CheckGeneration, that every
// document carries the same number g. After "B n" without "D n" g must be n-1 or n; after "D n"
// it must be n; with no save begun it must be the number seen before. A store or journal that
// does not load fails to activate; documents of two saves fail CheckGeneration.
//
// The test makes kDefaultKills kills; SELVANE_CRASH_KILLS=N in the environment makes N.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "core/save_generations.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int kDefaultKills = 150;
// One round in this many kills the child while it activates.
constexpr int kActivationRoundEvery = 4;
// Saves timed by the first round to choose the kill instants.
constexpr int kCalibrationSaves = 6;
constexpr std::chrono::seconds kLineTimeout{20};

// The saving child process, its reports read from a pipe on its standard output.
class SaverChild {
 public:
  explicit SaverChild(const std::string& dataFolder) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = SELVANE_STORE_SAVER;
    std::string folder = dataFolder;
    char* argv[] = {program.data(), folder.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    read_fd_ = fds[0];
    if (spawned != 0) throw std::runtime_error("Cannot start " + program);
  }
  ~SaverChild() {
    Kill();
    ::close(read_fd_);
  }
  SaverChild(const SaverChild&) = delete;
  SaverChild& operator=(const SaverChild&) = delete;

  // The next report line; nullopt at the end of the output or after kLineTimeout.
  std::optional<std::string> NextLine() {
    const Clock::time_point deadline = Clock::now() + kLineTimeout;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{read_fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      char chunk[256];
      const ssize_t got = ::read(read_fd_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Kills the child with SIGKILL and reaps it; true when SIGKILL is what ended it.
  bool Kill() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string buffer_;
};

int KillsWanted() {
  const char* text = std::getenv("SELVANE_CRASH_KILLS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : kDefaultKills;
}

// What the child reported up to its death.
struct Reports {
  std::optional<int32_t> started;  // the generation it activated
  int32_t begun = 0;               // the last save begun (0: none)
  int32_t done = 0;                // the last save finished (0: none)
  int32_t checkpointBegun = 0;     // the generation after which the last checkpoint began
  int32_t checkpointDone = 0;      // ... and the last one finished
  std::string failure;             // its "E" line
};

void Take(const std::string& line, Reports& reports) {
  const int32_t n = line.size() > 2 ? std::stoi(line.substr(2)) : 0;
  switch (line.empty() ? ' ' : line[0]) {
    case 'S':
      reports.started = n;
      break;
    case 'B':
      reports.begun = n;
      break;
    case 'D':
      reports.done = n;
      break;
    case 'C':
      reports.checkpointBegun = n;
      break;
    case 'F':
      reports.checkpointDone = n;
      break;
    default:
      reports.failure = line;
  }
}

class InterruptedSaveTest : public ::testing::Test {
 protected:
  InterruptedSaveTest() {
    std::filesystem::create_directories(TaskFolder());
    std::ofstream(TaskFolder() + "/run.bat") << "exit 0\n";
    testing::MakeGenerationZero(folder_.Path(), TaskFolder());
  }

  std::string TaskFolder() const { return folder_.File("tasks"); }

  // Activates the store as the service and returns the generation it holds; -1 (with a test
  // failure) when it cannot be activated or mixes generations.
  int32_t ActivatedGeneration() {
    try {
      TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
      service.Activate(false);
      return testing::CheckGeneration(service);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "The store after the kill: " << e.what();
      return -1;
    }
  }

  testing::ScopedTempFolder folder_;
};

TEST_F(InterruptedSaveTest, StoreAndJournalHoldEveryAcknowledgedChangeAfterAKill) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int kills = KillsWanted();

  // The first round times activation and saves, from which the kill instants are drawn.
  microseconds activation{0};
  microseconds save{0};
  int32_t verified = 0;
  int inSave = 0;
  int keptNew = 0;
  int inCheckpoint = 0;
  int duringActivation = 0;
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Reports reports;
    {
      const Clock::time_point start = Clock::now();
      SaverChild child(folder_.Path());
      auto expectLine = [&] {
        const std::optional<std::string> line = child.NextLine();
        if (line) Take(*line, reports);
        return line.has_value() && reports.failure.empty();
      };
      if (round == 0) {
        ASSERT_TRUE(expectLine() && reports.started) << reports.failure;
        const Clock::time_point activated = Clock::now();
        activation = std::chrono::duration_cast<microseconds>(activated - start);
        while (reports.done < *reports.started + kCalibrationSaves) {
          ASSERT_TRUE(expectLine()) << reports.failure;
        }
        save =
            std::chrono::duration_cast<microseconds>(Clock::now() - activated) / kCalibrationSaves;
      } else if (round % kActivationRoundEvery == 0) {
        std::this_thread::sleep_for(
            microseconds(std::uniform_int_distribution<int64_t>(0, activation.count())(random)));
      } else {
        ASSERT_TRUE(expectLine() && reports.started) << reports.failure;
        std::this_thread::sleep_for(
            microseconds(std::uniform_int_distribution<int64_t>(0, 6 * save.count())(random)));
      }
      ASSERT_TRUE(child.Kill()) << "The saving child ended by itself";
      while (const std::optional<std::string> line = child.NextLine()) Take(*line, reports);
    }
    ASSERT_EQ(reports.failure, "");
    if (reports.started) {
      ASSERT_EQ(*reports.started, verified);
    } else {
      ++duringActivation;
    }

    const int32_t found = ActivatedGeneration();
    ASSERT_GE(found, 0);
    if (reports.begun == 0) {
      ASSERT_EQ(found, verified) << "A store changed without a save";
    } else if (reports.done == reports.begun) {
      ASSERT_EQ(found, reports.done) << "An acknowledged save was lost";
      if (reports.checkpointBegun == reports.done && reports.checkpointDone != reports.done) {
        ++inCheckpoint;
      }
    } else {
      ASSERT_TRUE(found == reports.begun - 1 || found == reports.begun)
          << "Killed saving " << reports.begun << ", found " << found;
      ++inSave;
      if (found == reports.begun) ++keptNew;
    }
    verified = found;
  }
  EXPECT_GT(inSave, 0) << "No kill landed inside a save";
  EXPECT_GT(inCheckpoint, 0) << "No kill landed inside a checkpoint";
  std::cout << kills << " kills: " << inSave << " inside a save (" << keptNew
            << " after its record was complete), " << inCheckpoint << " inside a checkpoint, "
            << duringActivation << " while activating; last configuration " << verified
            << "; one save took about " << save.count() << " us\n";
}

}  // namespace
}  // namespace selvane
