/*
 * Runs the headless quick start through RunHeadless against a new temporary data folder, then
 * opens the store it wrote with a TOVNSelvaneScheduler in service mode to check the user, rights,
 * queue manager settings and key file. Failure cases check the exit code, the text on the error
 * stream, and that no store, numbered copy, journal or key file is left behind. The password
 * always comes from a file so that tests can change it between runs. Both captured streams are
 * cleared before every run, so each assertion sees only the output of the latest run.
 */
#include "cfgutil/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/selvane_scheduler.h"
#include "crypto/store_key.h"
#include "platform/file_lock.h"
#include "support/temp_folder.h"

namespace selvane::cfgutil {
namespace {

using selvane::testing::ScopedTempFolder;

class HeadlessTest : public ::testing::Test {
 protected:
  // The data folder is created here but the task folder is not, so a successful quick start must
  // create the task folder itself (checked in the first test).
  void SetUp() override {
    data_ = temp_.File("data");
    tasks_ = temp_.File("tasks");
    std::filesystem::create_directory(data_);
    WritePasswordFile("Secret123\n");
  }

  // Overwrites the file in binary mode so the exact bytes, including the trailing newline, reach
  // the program; tests call it again between runs to change or break the password.
  void WritePasswordFile(const std::string& text) {
    std::ofstream(temp_.File("password"), std::ios::binary) << text;
  }

  // Runs the command with the test's data folder; keeps what it printed.
  int Run(std::vector<std::string> args, const HeadlessProgram& program = kConfigUtilityProgram) {
    // The streams would otherwise gather the output of every run in a test, and searches with find
    // would match text from an earlier run.
    out_.str({});
    err_.str({});
    return RunHeadless(args, out_, err_, data_, program);
  }

  // Positions are relied on elsewhere: index 0 is the command (erased for the setup program),
  // index 4 the password file path and index 6 the task folder path (both replaced by later
  // tests).
  std::vector<std::string> QuickStart(const std::string& user = "admin") {
    return {"--quick-start",        "--user",        user,  "--password-file",
            temp_.File("password"), "--task-folder", tasks_};
  }

  std::string StorePath() const { return data_ + "/" + std::string(kStoreFileName); }
  std::string KeyPath() const { return data_ + "/" + std::string(store_key::kKeyFileName); }

  ScopedTempFolder temp_;
  std::string data_;
  std::string tasks_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(HeadlessTest, FreshFolderOneCommandThenTheServiceFindsTheUserAndTheQueue) {
  std::vector<std::string> args = QuickStart();
  // Extra options go after the quick start arguments; the port given here must reach the queue
  // manager's TCP port.
  args.insert(args.end(), {"--port", "61800"});
  ASSERT_EQ(Run(args), exit_code::kSuccess) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_NE(out_.str().find("New User = admin Successfully Added"), std::string::npos);
  EXPECT_NE(out_.str().find("Added queue #1"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(tasks_));

  // The store is read back through the same class the service uses, so the test checks what a
  // running service would load, not only what was printed.
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  ASSERT_NO_THROW(service.Activate(false));
  TOVNAccessRights& rights = service.AccessRights();
  // The lookup is made in upper case while the stored name keeps the case given on the command
  // line (checked next), so finding the user does not depend on case.
  ASSERT_TRUE(rights.FindUser("ADMIN"));
  TOVNUserRights& user = *rights.CurrentUser();
  EXPECT_EQ(user.UserName.Value, "admin");
  EXPECT_FALSE(user.ForceNewPassword.Value);
  EXPECT_TRUE(user.UserRights.HasRight(right_name::kCoreConfig));
  EXPECT_TRUE(user.UserRights.HasRight(right_name::kPurgeTasks));
  // The password is checked by hashing the typed text and comparing hashes, the same path a logon
  // would take.
  TOVNPassword typed;
  typed.Value = "Secret123";
  EXPECT_TRUE(user.PasswordMatches(typed.HashText()));
  TOVNQueueManager& manager = service.QueueManager();
  EXPECT_EQ(manager.DefaultTaskFolder.Value, tasks_);
  EXPECT_EQ(manager.TCPPort.Value, 61800);
  ASSERT_EQ(manager.QueueCount(), 1);
  EXPECT_EQ(manager.QueueAt(1)->QueueId.Value, 1);
  EXPECT_EQ(manager.QueueAt(1)->TaskFolder.Value, tasks_);
  EXPECT_EQ(manager.QueueAt(1)->Status.Value, queue_status::kHeld);  // new queues are Held
}

TEST_F(HeadlessTest, DemoOptionsSetTheStartDelayAndReleaseTheFirstQueue) {
  std::vector<std::string> bad = QuickStart();
  // A negative delay is a usage error (kUsage), which is kept apart from kFailure, the code for a
  // run that failed after its arguments were accepted.
  bad.insert(bad.end(), {"--start-delay", "-1"});
  EXPECT_EQ(Run(bad), exit_code::kUsage);
  EXPECT_NE(err_.str().find("Invalid start-up delay \"-1\""), std::string::npos) << err_.str();

  std::vector<std::string> args = QuickStart();
  // Without --release-queue the first queue stays Held (first test); with it the queue is Ready.
  args.insert(args.end(), {"--start-delay", "3", "--release-queue"});
  ASSERT_EQ(Run(args), exit_code::kSuccess) << err_.str();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  ASSERT_NO_THROW(service.Activate(false));
  EXPECT_EQ(service.QueueManager().StartDelay.Value, 3);
  EXPECT_EQ(service.QueueManager().QueueAt(1)->Status.Value, queue_status::kReady);
}

// The demo keeps more history than a new store's 3 finished tasks of each outcome.
TEST_F(HeadlessTest, KeepFinishedSetsHowManyTasksOfEachOutcomePurgingKeeps) {
  std::vector<std::string> bad = QuickStart();
  // 1000 is refused while 200 is accepted; the one value sets all four outcome counts below.
  bad.insert(bad.end(), {"--keep-finished", "1000"});
  EXPECT_EQ(Run(bad), exit_code::kUsage);
  EXPECT_NE(err_.str().find("Invalid number of finished tasks kept \"1000\""), std::string::npos)
      << err_.str();

  std::vector<std::string> args = QuickStart();
  args.insert(args.end(), {"--keep-finished", "200"});
  ASSERT_EQ(Run(args), exit_code::kSuccess) << err_.str();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  ASSERT_NO_THROW(service.Activate(false));
  const TOVNQueueManager& manager = service.QueueManager();
  EXPECT_EQ(manager.PurgeKeepDone.Value, 200);
  EXPECT_EQ(manager.PurgeKeepFailed.Value, 200);
  EXPECT_EQ(manager.PurgeKeepAbort.Value, 200);
  EXPECT_EQ(manager.PurgeKeepCancel.Value, 200);
}

TEST_F(HeadlessTest, ANewStoreGetsItsOwnKeyFileReadableByItsOwnerOnly) {
  ASSERT_EQ(Run(QuickStart()), exit_code::kSuccess) << err_.str();
  EXPECT_NE(out_.str().find("Store key file created: " + KeyPath()), std::string::npos);
  // The key file must have exactly owner read and write, with no group or other bits.
  const auto permissions = std::filesystem::status(KeyPath()).permissions();
  EXPECT_EQ(permissions, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string key;
  std::string failure;
  ASSERT_TRUE(StoreKeyText(data_, key, failure)) << failure;
  // The key is held as 64 upper-case hexadecimal characters.
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_FALSE(StoreKeyFileIsShared(data_));

  // Without its key file the store cannot be read: it is not under the built-in key.
  std::filesystem::rename(KeyPath(), temp_.File("kept.key"));
  {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
    // With the key file moved away, activation throws instead of falling back to another key.
    EXPECT_ANY_THROW(service.Activate(false));
  }
  std::filesystem::rename(temp_.File("kept.key"), KeyPath());
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  EXPECT_NO_THROW(service.Activate(false));
  // Adding only group read is enough for the key file to count as shared.
  std::filesystem::permissions(KeyPath(), std::filesystem::perms::group_read,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(StoreKeyFileIsShared(data_));
}

TEST_F(HeadlessTest, AnExistingStoreKeepsTheKeyItWasMadeWith) {
  {
    // A store written by the configuration utility before any quick start; the quick start must
    // then leave its key alone and write no key file.
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, data_);
    ASSERT_NO_THROW(cfg.Activate(true));
    cfg.Save(true);
  }
  ASSERT_EQ(Run(QuickStart()), exit_code::kSuccess) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(KeyPath()));
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  ASSERT_NO_THROW(service.Activate(false));
  EXPECT_EQ(service.QueueManager().QueueCount(), 1);
}

TEST_F(HeadlessTest, SecondRunLeavesTheUserAndAddsNoQueue) {
  ASSERT_EQ(Run(QuickStart()), exit_code::kSuccess) << err_.str();
  // The second run uses a different password; the check at the end shows the first one still
  // matches, so an existing user is not overwritten.
  WritePasswordFile("Another99\n");
  ASSERT_EQ(Run(QuickStart()), exit_code::kSuccess) << err_.str();
  EXPECT_NE(out_.str().find("User admin already exists - left unchanged"), std::string::npos);

  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  ASSERT_NO_THROW(service.Activate(false));
  EXPECT_EQ(service.AccessRights().UserCount(), 1);
  EXPECT_EQ(service.QueueManager().QueueCount(), 1);
  ASSERT_TRUE(service.AccessRights().FindUser("admin"));
  TOVNPassword first;
  first.Value = "Secret123";
  EXPECT_TRUE(service.AccessRights().CurrentUser()->PasswordMatches(first.HashText()));
}

TEST_F(HeadlessTest, ALaterUserGetsTheStandardOperatorProfile) {
  ASSERT_EQ(Run(QuickStart()), exit_code::kSuccess) << err_.str();
  ASSERT_EQ(Run(QuickStart("operator")), exit_code::kSuccess) << err_.str();
  // Only the first user gets the full rights shown in the first test; a later user gets the
  // standard operator profile, which can schedule tasks but not change the core configuration.
  EXPECT_NE(out_.str().find("Standard Operator"), std::string::npos);
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  ASSERT_NO_THROW(service.Activate(false));
  ASSERT_TRUE(service.AccessRights().FindUser("operator"));
  const TOVNSchedulerRights& rights = service.AccessRights().CurrentUser()->UserRights;
  EXPECT_TRUE(rights.HasRight(right_name::kTaskSchedule));
  EXPECT_FALSE(rights.HasRight(right_name::kCoreConfig));
}

TEST_F(HeadlessTest, FailuresExitNonZeroAndLeaveNoStore) {
  struct Case {
    const char* name;
    std::string password;
    std::vector<std::string> extra;
    std::string user;
    int code;
    const char* error;
  };
  // A regular file used as the task folder path makes folder creation fail.
  const std::string file = temp_.File("a-file");
  std::ofstream(file) << "not a folder";
  // Each case writes its own password file, replacing the one from SetUp; a seven-character
  // password fails while the nine-character one from SetUp passes.
  const Case cases[] = {
      {"seven character password",
       "Short12\n",
       {},
       "admin",
       exit_code::kFailure,
       "Invalid Password - "},
      {"empty password", "\n", {}, "admin", exit_code::kFailure, "Invalid Password - "},
      {"user name with a blank",
       "Secret123\n",
       {},
       "ad min",
       exit_code::kFailure,
       "Invalid User Id - "},
      {"port out of range",
       "Secret123\n",
       {"--port", "70000"},
       "admin",
       exit_code::kUsage,
       "Invalid TCP port \"70000\""},
      {"unknown argument",
       "Secret123\n",
       {"--password", "x"},
       "admin",
       exit_code::kUsage,
       "unknown argument \"--password\""},
      {"task folder is a file",
       "Secret123\n",
       {"--task-folder", file},
       "admin",
       exit_code::kFailure,
       "Unable to create folder "},
  };
  // All cases share one data folder; since every case must fail, none can leave a store for the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePasswordFile(c.password);
    std::vector<std::string> args = QuickStart(c.user);
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Run(args), c.code);
    EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(StorePath()));
    // Besides the store itself, its ".0" copy, the journal and the key file must all be absent
    // after a failure.
    EXPECT_FALSE(std::filesystem::exists(StorePath() + ".0"));
    EXPECT_FALSE(std::filesystem::exists(data_ + "/" + std::string(kJournalFileName)));
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
  }
}

// selvane-setup does nothing but the quick start, so the command may be left out there; the
// Configuration Utility still asks for it. Each names itself in its messages.
TEST_F(HeadlessTest, TheSetupProgramImpliesTheQuickStartAndNamesItself) {
  struct Case {
    const char* name;
    HeadlessProgram program;
    bool withCommand;
    int code;
    const char* error;
  };
  const Case cases[] = {
      {"configuration utility without the command", kConfigUtilityProgram, false, exit_code::kUsage,
       "SelvaneSchedCfg: --quick-start is the only command"},
      {"setup without the command", kSetupProgram, false, exit_code::kSuccess, ""},
      {"setup with the command", kSetupProgram, true, exit_code::kSuccess, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data folder is rebuilt for each case because successful setup runs leave a store that
    // would make the next case meet an existing store.
    std::filesystem::remove_all(data_);
    std::filesystem::create_directory(data_);
    std::vector<std::string> args = QuickStart();
    // Erasing index 0 removes "--quick-start" while keeping the rest of the arguments.
    if (!c.withCommand) args.erase(args.begin());
    EXPECT_EQ(Run(args, c.program), c.code) << err_.str();
    EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    // A store exists exactly when the run succeeded: two cases succeed here and the utility case
    // does not.
    EXPECT_EQ(std::filesystem::exists(StorePath()), c.code == exit_code::kSuccess);
  }
  WritePasswordFile("short\n");
  EXPECT_EQ(Run(QuickStart(), kSetupProgram), exit_code::kFailure);
  // The setup program puts its own name before each error message.
  EXPECT_TRUE(err_.str().starts_with("selvane-setup: Invalid Password - ")) << err_.str();
  EXPECT_EQ(Run({"--help"}, kSetupProgram), exit_code::kSuccess);
  EXPECT_TRUE(out_.str().starts_with("Usage: selvane-setup [--quick-start] --user NAME"))
      << out_.str();
  EXPECT_EQ(out_.str().find("window"), std::string::npos) << out_.str();
}

TEST_F(HeadlessTest, MissingPasswordFileIsAnError) {
  std::vector<std::string> args = QuickStart();
  // Index 4 is the password file path; the file it now names was never written.
  args[4] = temp_.File("missing");
  EXPECT_EQ(Run(args), exit_code::kFailure);
  EXPECT_NE(err_.str().find("Unable to read the password file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

TEST_F(HeadlessTest, AHeldConfigurationLockIsRefused) {
  TFileLockList locks;
  std::error_code error;
  // A configuration lock held in this same process is enough for the quick start to refuse.
  ASSERT_NE(locks.AcquireConfigLock(data_, error), nullptr);
  EXPECT_EQ(Run(QuickStart()), exit_code::kFailure);
  EXPECT_NE(err_.str().find("*** Configuration File Is Locked - Please Retry Later ***"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

TEST_F(HeadlessTest, AFailureOnAnExistingStoreChangesNothing) {
  ASSERT_EQ(Run(QuickStart()), exit_code::kSuccess) << err_.str();
  std::vector<std::string> args = QuickStart("second");
  // Index 6 is the task folder; pointing it at a file makes the run for the second user fail after
  // the first run has already made a store.
  args[6] = temp_.File("a-file");
  std::ofstream(args[6]) << "not a folder";
  EXPECT_EQ(Run(args), exit_code::kFailure);
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, data_);
  ASSERT_NO_THROW(service.Activate(false));
  // The failed run leaves both the user count and the default task folder as the first run set
  // them.
  EXPECT_EQ(service.AccessRights().UserCount(), 1);
  EXPECT_EQ(service.QueueManager().DefaultTaskFolder.Value, tasks_);
}

// With no arguments, or arguments that start with a single dash, the program does not run
// headless; "--quick-start" makes it do so.
TEST(HeadlessCommandTest, OnlyArgumentsStartingWithTwoDashesAskForIt) {
  EXPECT_FALSE(IsHeadlessCommand({}));
  EXPECT_FALSE(IsHeadlessCommand({"-platform", "offscreen"}));
  EXPECT_TRUE(IsHeadlessCommand({"--quick-start"}));
  std::ostringstream out;
  std::ostringstream err;
  // Called without a data folder or program, so the defaults of RunHeadless are used; the help
  // text must name the password file option.
  EXPECT_EQ(RunHeadless({"--help"}, out, err), exit_code::kSuccess);
  EXPECT_NE(out.str().find("--password-file FILE"), std::string::npos);
}

}  // namespace
}  // namespace selvane::cfgutil
