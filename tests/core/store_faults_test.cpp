// Saves, checkpoints and activations meet a failing or crashing file operation at every step,
// and the store, its journal and its backups come through: every acknowledged change is found
// after a restart, nothing that was never made, the scheduler takes changes again once the
// fault is gone, and no backup is ever the live store file.
//
// The file operations are counted and struck through the platform's fault seam
// (platform/file_fault.h). A scenario of saves and checkpoints over numbered configurations
// (save_generations.h) runs once to count its operations, then once per operation with that
// one failing; a failed step is retried at once, as the next request would. Crashes run in a
// forked child that ends at the struck operation; the test then activates the store itself.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/save_generations.h"
#include "core/selvane_scheduler.h"
#include "platform/file_fault.h"
#include "support/crashed_child.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;
using file_fault::Action;
using testing::CrashedChild;

// The scenario's steps: the configuration each save brings (0: a checkpoint of what is saved).
const std::vector<int32_t> kSteps = {1, 2, 0, 3, 0, 4};
constexpr int32_t kLastGeneration = 4;
// Operations at the end of a checkpoint: the store file's rename, the folder flush, the backup's
// rename and flush, and the journal's emptying. Crashes are paired inside this window.
constexpr uint64_t kCheckpointWindow = 12;

class StoreFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    template_ = folder_.File("template");
    fs::create_directories(template_ + "/tasks");
    fs::create_directories(template_ + "/data");
    std::ofstream(template_ + "/tasks/run.bat") << "exit 0\n";
    testing::MakeGenerationZero(template_ + "/data", template_ + "/tasks");
  }
  void TearDown() override { file_fault::Disarm(); }

  // A fresh copy of the generation-0 data folder; its path.
  std::string FreshData() {
    const std::string data = folder_.File("run" + std::to_string(++runs_));
    fs::copy(template_ + "/data", data, fs::copy_options::recursive);
    for (const char* lock : {"/SelvaneSchedCfg.Lck", "/SelvaneSchedUpd.Lck"})
      fs::remove(data + lock);
    return data;
  }

  // Runs the scenario's steps from `from` on; a failed step is retried once. `acknowledged`
  // follows the configurations whose save returned. Returns the operation counts at the start
  // of each checkpoint step's window.
  static std::vector<uint64_t> RunSteps(TOVNSelvaneScheduler& scheduler, int32_t& acknowledged,
                                        const std::function<void(int32_t)>& onAcknowledged = {}) {
    std::vector<uint64_t> windows;
    int32_t applied = acknowledged;
    for (const int32_t step : kSteps) {
      if (step > applied) {
        testing::ApplyGeneration(scheduler, step);
        applied = step;
      }
      const auto run = [&] {
        if (step == 0) {
          scheduler.Checkpoint();
        } else {
          scheduler.Save(false);
        }
      };
      try {
        run();
      } catch (const SelvaneError&) {
        run();  // the fault was one operation; the retry must succeed
      }
      if (step == 0) windows.push_back(file_fault::Count() - kCheckpointWindow);
      if (step > 0) {
        acknowledged = step;
        if (onAcknowledged) onAcknowledged(step);
      }
    }
    return windows;
  }

  // Activates the store as the service does and returns its configuration's number.
  static int32_t ActivatedGeneration(const std::string& data) {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data);
    service.Activate(false);
    const int32_t generation = testing::CheckGeneration(service);
    service.Deactivate();
    return generation;
  }

  // No numbered backup is the live store file, and (with `load`) every one is a whole store.
  void ExpectBackupsStayBackups(const std::string& data, bool load = true) {
    struct stat live {};
    ASSERT_EQ(::stat((data + "/SelvaneScheduler.SSA").c_str(), &live), 0);
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("SelvaneScheduler.SSA.") || name.ends_with(".new")) continue;
      SCOPED_TRACE(name);
      struct stat backup {};
      ASSERT_EQ(::stat(entry.path().c_str(), &backup), 0);
      EXPECT_FALSE(backup.st_ino == live.st_ino && backup.st_dev == live.st_dev);
      if (!load) continue;
      // Loadable on its own, as a restore would use it.
      const std::string restored = folder_.File("restore" + std::to_string(++runs_));
      fs::create_directories(restored);
      fs::copy_file(entry.path(), restored + "/SelvaneScheduler.SSA");
      if (fs::exists(data + "/SelvaneScheduler.Key")) {
        fs::copy_file(data + "/SelvaneScheduler.Key", restored + "/SelvaneScheduler.Key");
      }
      TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, restored);
      EXPECT_NO_THROW(service.Activate(false));
    }
  }

  testing::ScopedTempFolder folder_;
  std::string template_;
  int runs_ = 0;
};

TEST_F(StoreFaultsTest, AFailureAtAnyFileOperationLosesNothingAndPassesOff) {
  uint64_t operations = 0;
  {
    const std::string data = FreshData();
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data);
    service.Activate(false);
    file_fault::StartCounting();
    int32_t acknowledged = 0;
    RunSteps(service, acknowledged);
    operations = file_fault::Count();
    file_fault::Disarm();
  }
  ASSERT_GT(operations, 20u);
  for (uint64_t nth = 1; nth <= operations; ++nth) {
    SCOPED_TRACE("operation " + std::to_string(nth) + " of " + std::to_string(operations));
    const std::string data = FreshData();
    {
      TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data);
      service.Activate(false);
      file_fault::Arm(nth);
      int32_t acknowledged = 0;
      ASSERT_NO_THROW(RunSteps(service, acknowledged));
      file_fault::Disarm();
      EXPECT_EQ(acknowledged, kLastGeneration);
    }
    int32_t found = -1;
    ASSERT_NO_THROW(found = ActivatedGeneration(data));
    EXPECT_EQ(found, kLastGeneration);
    ExpectBackupsStayBackups(data);
  }
}

TEST_F(StoreFaultsTest, AFailureAtAnyFileOperationOfActivationIsReportedAndPassesOff) {
  // One save waits in the journal, so that activation replays it and checkpoints.
  const std::string base = FreshData();
  {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, base);
    service.Activate(false);
    testing::ApplyGeneration(service, 1);
    service.Save(false);
  }
  file_fault::StartCounting();
  EXPECT_EQ(ActivatedGeneration(base), 1);
  const uint64_t operations = file_fault::Count();
  file_fault::Disarm();
  for (uint64_t nth = 1; nth <= operations; ++nth) {
    SCOPED_TRACE("operation " + std::to_string(nth) + " of " + std::to_string(operations));
    const std::string data = folder_.File("activation" + std::to_string(nth));
    fs::copy(base, data, fs::copy_options::recursive);
    file_fault::Arm(nth);
    try {
      ActivatedGeneration(data);
    } catch (const SelvaneError&) {
      // Refused with its cause; the next start must succeed.
    }
    file_fault::Disarm();
    EXPECT_EQ(ActivatedGeneration(data), 1);
  }
}

TEST_F(StoreFaultsTest, FailuresAndCrashesAroundTheStoreFilesRenameLoseNothing) {
  // Where the checkpoint windows are, counted from the first step.
  std::vector<uint64_t> windows;
  uint64_t activation = 0;
  {
    const std::string data = FreshData();
    file_fault::StartCounting();
    ActivatedGeneration(data);
    activation = file_fault::Count();
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data);
    service.Activate(false);
    file_fault::StartCounting();
    int32_t acknowledged = 0;
    windows = RunSteps(service, acknowledged);
    file_fault::Disarm();
  }
  ASSERT_EQ(windows.size(), 2u);
  // By default the first checkpoint's window, and a crash at every third operation of the next
  // start; SELVANE_FAULT_PAIRS=all takes every pair of both windows (a few minutes).
  const bool all = std::getenv("SELVANE_FAULT_PAIRS") != nullptr &&
                   std::string(std::getenv("SELVANE_FAULT_PAIRS")) == "all";
  if (!all) windows.resize(1);
  const uint64_t activationStride = all ? 1 : 3;
  int crashes = 0;
  for (const uint64_t start : windows) {
    for (uint64_t nth = start + 1; nth <= start + kCheckpointWindow; ++nth) {
      for (const Action first : {Action::kFail, Action::kCrash}) {
        // The second fault: after a failure, a crash at each of the operations that follow
        // (the retry); after a crash, a crash at each operation of the next start.
        const uint64_t seconds = first == Action::kFail ? kCheckpointWindow + 8 : activation;
        const uint64_t stride = first == Action::kFail ? 1 : activationStride;
        for (uint64_t later = 1; later <= seconds; later += stride) {
          SCOPED_TRACE("operation " + std::to_string(nth) +
                       (first == Action::kFail ? " failed" : " crashed") + ", then a crash " +
                       std::to_string(later) + " operations later");
          const std::string data = FreshData();
          const std::string acknowledgedFile = data + ".acknowledged";
          std::ofstream(acknowledgedFile) << 0;
          const bool crashed = CrashedChild([&] {
            TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data);
            service.Activate(false);
            file_fault::Arm(nth, first, first == Action::kFail ? nth + later : 0);
            int32_t acknowledged = 0;
            RunSteps(service, acknowledged,
                     [&](int32_t n) { std::ofstream(acknowledgedFile, std::ios::trunc) << n; });
          });
          if (crashed) ++crashes;
          if (crashed && first == Action::kCrash) {
            CrashedChild([&] {
              file_fault::Arm(later, Action::kCrash);
              ActivatedGeneration(data);
            });
          }
          int32_t acknowledged = 0;
          std::ifstream(acknowledgedFile) >> acknowledged;
          int32_t found = -1;
          ASSERT_NO_THROW(found = ActivatedGeneration(data));
          // The configuration acknowledged last, or the one whose save was under way.
          EXPECT_TRUE(found == acknowledged || found == acknowledged + 1)
              << "found " << found << ", acknowledged " << acknowledged;
          ExpectBackupsStayBackups(data, false);
        }
      }
    }
  }
  EXPECT_GT(crashes, 0);
}

}  // namespace
}  // namespace selvane
