#include "platform/run_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file.h"
#include "platform/launcher.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

// A run's file opened for writing, as the launcher opens it; a test fails when it cannot be.
TFile OpenRun(const std::string& path) {
  std::error_code error;
  TFile file = OpenRunOutput(path, error);
  EXPECT_TRUE(file.IsOpen()) << path << ": " << error.message();
  return file;
}

TEST(RunOutputNamesTest, LayoutRunsPruneAndSweep) {
  testing::ScopedTempFolder data;
  EXPECT_EQ(RunOutputPath(data.Path(), 1, 42, 7), data.Path() + "/Output/Q001/T00000042-R0007.log");
  EXPECT_EQ(NextRunOutputPath(data.Path(), 1, 42), RunOutputPath(data.Path(), 1, 42, 1));
  for (int run : {1, 2, 3, 12}) OpenRun(RunOutputPath(data.Path(), 1, 42, run));
  OpenRun(RunOutputPath(data.Path(), 1, 43, 1));
  OpenRun(RunOutputPath(data.Path(), 2, 42, 5));
  std::ofstream(data.File("Output/Q001/notes.txt")) << "not a run";
  EXPECT_EQ(KeptRuns(data.Path(), 1, 42), (std::vector<int32_t>{1, 2, 3, 12}));
  EXPECT_EQ(NextRunOutputPath(data.Path(), 1, 42), RunOutputPath(data.Path(), 1, 42, 13));

  EXPECT_FALSE(PruneRunOutput(RunOutputPath(data.Path(), 1, 42, 12), 2));
  EXPECT_EQ(KeptRuns(data.Path(), 1, 42), (std::vector<int32_t>{3, 12}));
  EXPECT_EQ(KeptRuns(data.Path(), 1, 43), (std::vector<int32_t>{1}));

  EXPECT_FALSE(RemoveOutputExcept(
      data.Path(), [](int32_t queue, int32_t task) { return queue == 1 && task == 42; }));
  EXPECT_EQ(KeptRuns(data.Path(), 1, 42), (std::vector<int32_t>{3, 12}));
  EXPECT_TRUE(KeptRuns(data.Path(), 1, 43).empty());
  EXPECT_TRUE(KeptRuns(data.Path(), 2, 42).empty());
  EXPECT_TRUE(std::filesystem::exists(data.File("Output/Q001/notes.txt")));

  struct stat status {};
  ASSERT_EQ(::stat(data.File("Output/Q001").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  const std::string run3 = RunOutputPath(data.Path(), 1, 42, 3);
  ASSERT_EQ(::stat(run3.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(RunStillWriting(run3));

  // Runs nobody writes any more are closed with their own line.
  EXPECT_FALSE(CloseAbandonedOutput(data.Path()));
  EXPECT_FALSE(RunStillWriting(run3));
  EXPECT_EQ(testing::ReadFile(run3), kAbandonedLine);
}

// The files of `prefix` in a queue's folder, by name.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The index knows the kept runs without a listing: pruning and purging take a run's tail files
// with it, a listing at activation takes in what came while no daemon ran (and never takes
// tail files for runs), and an Output folder made anew is listed again.
TEST(RunOutputIndexTest, FollowsRetentionPurgeAndTheListingAtActivation) {
  testing::ScopedTempFolder data;
  const std::string queue = data.File("Output/Q001");
  const auto write = [&](int32_t task, int32_t run, std::size_t bytes) {
    const std::string path = RunOutputPath(data.Path(), 1, task, run);
    TFile file = OpenRun(path);
    TRunOutputWriter writer(file.Get(), path, kMinOutputLimit);
    EXPECT_FALSE(writer.Append(std::string(bytes, 'x')));
  };
  for (int32_t run = 1; run <= 4; ++run) write(42, run, run % 2 == 1 ? 10000 : 10);
  write(43, 1, 10000);
  EXPECT_EQ(FilesOf(queue, "T00000042-R0001"),
            (std::vector<std::string>{"T00000042-R0001.log", "T00000042-R0001.log.a",
                                      "T00000042-R0001.log.b", "T00000042-R0001.log.n"}));
  EXPECT_FALSE(FinishRunOutput(RunOutputPath(data.Path(), 1, 42, 1), kAbandonedLine));
  EXPECT_TRUE(std::filesystem::exists(RunOutputPath(data.Path(), 1, 42, 1) + ".e"));
  EXPECT_FALSE(PruneRunOutput(RunOutputPath(data.Path(), 1, 42, 4), 2));
  EXPECT_EQ(KeptRuns(data.Path(), 1, 42), (std::vector<int32_t>{3, 4}));
  EXPECT_TRUE(FilesOf(queue, "T00000042-R0001").empty());
  EXPECT_TRUE(FilesOf(queue, "T00000042-R0002").empty());

  // Files that came while no daemon ran are found by the listing at activation.
  std::ofstream(RunOutputPath(data.Path(), 1, 44, 7)) << "left by another daemon";
  EXPECT_TRUE(KeptRuns(data.Path(), 1, 44).empty());
  EXPECT_FALSE(IndexRunOutput(data.Path()));
  EXPECT_EQ(KeptRuns(data.Path(), 1, 42), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(KeptRuns(data.Path(), 1, 43), (std::vector<int32_t>{1}));
  EXPECT_EQ(KeptRuns(data.Path(), 1, 44), (std::vector<int32_t>{7}));
  EXPECT_EQ(NextRunOutputPath(data.Path(), 1, 42), RunOutputPath(data.Path(), 1, 42, 5));

  // Purged tasks lose every file, tail files included.
  EXPECT_FALSE(RemoveOutputExcept(data.Path(), [](int32_t, int32_t task) { return task == 44; }));
  EXPECT_TRUE(FilesOf(queue, "T00000042").empty());
  EXPECT_TRUE(FilesOf(queue, "T00000043").empty());
  EXPECT_EQ(FilesOf(queue, "T"), std::vector<std::string>{"T00000044-R0007.log"});

  // The Output folder removed and made anew: listed again at the next use.
  std::filesystem::remove_all(data.File("Output"));
  std::filesystem::create_directories(queue);
  std::ofstream(RunOutputPath(data.Path(), 1, 45, 2)) << "new";
  EXPECT_TRUE(KeptRuns(data.Path(), 1, 44).empty());
  EXPECT_EQ(KeptRuns(data.Path(), 1, 45), (std::vector<int32_t>{2}));
}

TEST(RunOutputEndLineTest, ExitStatusOrSignalAndTime) {
  EXPECT_EQ(RunEndLine(3 << 8, 0),
            "\n--- run exited with status 3 at 1970-01-01 00:00:00 UTC ---\n");
  EXPECT_EQ(RunEndLine(SIGKILL, 86400),
            "\n--- run killed by signal 9 at 1970-01-02 00:00:00 UTC ---\n");
  EXPECT_EQ(CancelledBeforeStartLine(61),
            "\n--- run cancelled before it started at 1970-01-01 00:01:01 UTC ---\n");
  EXPECT_EQ(EndNotReportedLine("Slurm no longer reports job 7", 0),
            "\n--- run ended unseen: Slurm no longer reports job 7; found gone at 1970-01-01 "
            "00:00:00 UTC ---\n");
}

// What a run's file holds once `all` was written to it within `limit`: all of it, or the
// first half of the limit, the mark of what was dropped and the newest output.
// `dropped`: the bytes the mark says went.
void ExpectKeptWithin(const std::string& kept, const std::string& all, int64_t limit,
                      std::size_t& dropped) {
  dropped = 0;
  EXPECT_LE(kept.size(), static_cast<std::size_t>(limit));
  if (all.size() <= static_cast<std::size_t>(limit)) {
    EXPECT_EQ(kept, all);
    return;
  }
  ASSERT_EQ(kept.substr(0, limit / 2), all.substr(0, limit / 2));
  const std::size_t markEnd = kept.find(" ...]\n", limit / 2);
  ASSERT_NE(markEnd, std::string::npos);
  const std::string tail = kept.substr(markEnd + 6);
  EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
  dropped = all.size() - limit / 2 - tail.size();
  EXPECT_EQ(kept.substr(limit / 2, markEnd + 6 - limit / 2),
            "\n[... " + std::to_string(dropped) + " bytes of output dropped ...]\n");
  EXPECT_GT(tail.size(), static_cast<std::size_t>(limit / 2 - 64));
}

std::string Sample(std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t j = 0; j < count; ++j) text += static_cast<char>('a' + (from + j) % 23);
  return text;
}

// The whole output of the run at `path` as readers see it.
std::string ReadOutput(const std::string& path) {
  std::string data;
  int32_t size = 0;
  std::error_code error;
  EXPECT_TRUE(ReadRunOutput(path, 0, 1 << 30, data, size, error)) << error.message();
  EXPECT_EQ(static_cast<std::size_t>(size), data.size());
  return data;
}

// Appending past the limit keeps the first half, marks what went and keeps the newest output;
// read in windows at any offset the output is the same bytes as read whole.
TEST(RunOutputWriterTest, KeepsHeadAndTailWithMark) {
  testing::ScopedTempFolder folder;
  const std::string path = RunOutputPath(folder.Path(), 1, 1, 1);
  const int64_t limit = 4096;
  struct Case {
    std::size_t chunk;
    std::size_t chunks;
  };
  for (const Case c : {Case{1, 4096}, Case{1, 9000}, Case{100, 41}, Case{1000, 50}, Case{20000, 3},
                       Case{4097, 1}, Case{2048, 2}, Case{2049, 2}}) {
    SCOPED_TRACE(std::to_string(c.chunk) + " x " + std::to_string(c.chunks));
    TFile file = OpenRun(path);
    ASSERT_TRUE(file.IsOpen());
    std::string all;
    {
      TRunOutputWriter writer(file.Get(), path, limit);
      for (std::size_t i = 0; i < c.chunks; ++i) {
        const std::string chunk = Sample(all.size(), c.chunk);
        all += chunk;
        ASSERT_FALSE(writer.Append(chunk));
      }
    }
    const std::string kept = ReadOutput(path);
    std::size_t dropped = 0;
    ExpectKeptWithin(kept, all, limit, dropped);
    for (const std::size_t window : {std::size_t{1}, std::size_t{1000}, std::size_t{2047}}) {
      std::string pieces;
      std::string data;
      int32_t size = 0;
      std::error_code error;
      do {
        ASSERT_TRUE(
            ReadRunOutput(path, static_cast<int64_t>(pieces.size()), window, data, size, error));
        pieces += data;
      } while (!data.empty());
      EXPECT_EQ(pieces, kept) << "window " << window;
    }
  }
}

// A daemon that stops while a run writes past the limit leaves output that reads exactly as
// written so far; the next daemon closes it with its line as the newest output, and the
// output of older builds (one file past the limit) reads as it is.
TEST(RunOutputWriterTest, TailExactWhenTakenUpAgainAndOlderFilesRead) {
  testing::ScopedTempFolder folder;
  const std::string path = RunOutputPath(folder.Path(), 1, 2, 1);
  struct Case {
    const char* name;
    std::size_t written;
  };
  const Case cases[] = {{"within the limit", 3000},
                        {"just past it", 4097},
                        {"one tail file filled", 2048 + 2048 + 5},
                        {"many turns", 50000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string all = Sample(7, c.written);
    {
      TFile file = OpenRun(path);
      TRunOutputWriter writer(file.Get(), path, 4096);
      for (std::size_t at = 0; at < all.size(); at += 333) {
        ASSERT_FALSE(writer.Append(all.substr(at, 333)));
      }
    }  // the writer is gone as with a stopped daemon; the file is still writable
    EXPECT_TRUE(RunStillWriting(path));
    std::size_t dropped = 0;
    const std::string kept = ReadOutput(path);
    ExpectKeptWithin(kept, all, 4096, dropped);
    EXPECT_FALSE(CloseAbandonedOutput(folder.Path()));
    EXPECT_FALSE(RunStillWriting(path));
    // The line follows what was kept, beyond the limit, as readers following the run expect.
    EXPECT_EQ(ReadOutput(path), kept + std::string(kAbandonedLine));
    ::chmod(path.c_str(), 0600);
  }
  // Output an older build kept in one file is read as that file.
  const std::string older = RunOutputPath(folder.Path(), 1, 3, 1);
  const std::string text = "head\n[... 123 bytes of output dropped ...]\ntail";
  std::ofstream(older) << text;
  EXPECT_EQ(ReadOutput(older), text);
}

// Output another engine wrote whole (a cluster job's) is brought within the limit at its end
// as the relay would have kept it; a file within the limit stays as it is.
TEST(LimitRunOutputTest, KeepsHeadAndTailWithMarkOfAFileWrittenWhole) {
  testing::ScopedTempFolder folder;
  const std::string path = folder.File("run.log");
  for (const std::size_t size : {std::size_t{0}, std::size_t{4096}, std::size_t{4097},
                                 std::size_t{10000}, std::size_t{3000000}}) {
    SCOPED_TRACE(size);
    const std::string all = Sample(0, size);
    std::ofstream(path, std::ios::trunc) << all;
    EXPECT_FALSE(LimitRunOutput(path, 4096));
    std::size_t dropped = 0;
    ExpectKeptWithin(testing::ReadFile(path), all, 4096, dropped);
  }
  EXPECT_EQ(LimitRunOutput(folder.File("missing.log"), 4096),
            std::error_code(ENOENT, std::system_category()));
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing.log")));
}

// Each call that cannot do its work says why, as the system said it; a missing Output folder is
// no failure of the listing.
TEST(RunOutputFailureTest, EachCallSaysWhyItFailed) {
  testing::ScopedTempFolder data;
  const std::error_code notFolder(ENOTDIR, std::system_category());
  const std::error_code missing(ENOENT, std::system_category());
  EXPECT_FALSE(IndexRunOutput(data.Path())) << "no Output folder yet";

  // A file where the Output folder belongs.
  std::ofstream(data.File("Output")) << "not a folder";
  const std::string run = RunOutputPath(data.Path(), 1, 42, 1);
  std::error_code error;
  EXPECT_FALSE(OpenRunOutput(run, error).IsOpen());
  EXPECT_EQ(error, notFolder);
  EXPECT_EQ(IndexRunOutput(data.Path()), notFolder);
  EXPECT_EQ(FinishRunOutput(run, kAbandonedLine), notFolder);

  const std::string gone = data.File("gone.log");
  EXPECT_EQ(FinishRunOutput(gone, kAbandonedLine), missing);
  std::string text = "old";
  int32_t size = 7;
  EXPECT_FALSE(ReadRunOutput(gone, 0, 100, text, size, error));
  EXPECT_EQ(error, missing);
  EXPECT_EQ(text, "");
  EXPECT_EQ(size, 0);
}

class RunOutputLaunchTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = folder_.File(name);
    std::ofstream(path) << body;
    return path;
  }

  // Waits for the process and then for its file to be finished.
  void WaitForRun(TProcess& process, const std::string& output) {
    uint32_t code = TProcess::kStillActive;
    std::error_code error;
    for (int i = 0; i < 1000 && (code == TProcess::kStillActive || RunStillWriting(output)); ++i) {
      if (code == TProcess::kStillActive) {
        ASSERT_TRUE(process.ReadExitCode(code, error));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(RunStillWriting(output));
  }

  testing::ScopedTempFolder folder_;
};

TEST_F(RunOutputLaunchTest, BothStreamsThenTheEndLineAndOlderRunsPruned) {
  TPosixLauncher launcher(nullptr, {kMinOutputLimit, 2});
  const std::string script = Script("both.bat", "echo to-out\necho to-err >&2\nexit 3\n");
  for (int run = 1; run <= 3; ++run) {
    const std::string output = NextRunOutputPath(folder_.Path(), 1, 7);
    LaunchRequest request{script, "", folder_.Path(), {}, output};
    std::error_code error;
    auto process = launcher.Launch(request, error);
    ASSERT_NE(process, nullptr) << error;
    WaitForRun(*process, output);
    const std::string text = testing::ReadFile(output);
    EXPECT_TRUE(text.starts_with("to-out\nto-err\n\n--- run exited with status 3 at ")) << text;
    EXPECT_TRUE(text.ends_with(" UTC ---\n"));
    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0400u);
  }
  EXPECT_EQ(KeptRuns(folder_.Path(), 1, 7), (std::vector<int32_t>{2, 3}));
}

TEST_F(RunOutputLaunchTest, RunThatCannotStartLeavesNoFile) {
  TPosixLauncher launcher;
  const std::string output = NextRunOutputPath(folder_.Path(), 1, 8);
  std::error_code error;
  LaunchRequest request{
      Script("ok.bat", "exit 0\n"), "", folder_.File("no-such-folder"), {}, output};
  EXPECT_EQ(launcher.Launch(request, error), nullptr);
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()));
  EXPECT_FALSE(std::filesystem::exists(output));
}

// A run whose output file cannot be made is not started: the launch says why.
TEST_F(RunOutputLaunchTest, RunWhoseOutputCannotBeMadeIsNotStarted) {
  TPosixLauncher launcher;
  std::ofstream(folder_.File("Output")) << "not a folder";
  LaunchRequest request{
      Script("ok.bat", "exit 0\n"), "", folder_.Path(), {}, RunOutputPath(folder_.Path(), 1, 9, 1)};
  std::error_code error;
  EXPECT_EQ(launcher.Launch(request, error), nullptr);
  EXPECT_EQ(error, std::error_code(ENOTDIR, std::system_category()));
}

}  // namespace
}  // namespace selvane
