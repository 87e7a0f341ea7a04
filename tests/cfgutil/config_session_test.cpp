/*
 * Exercises TConfigSession against a fresh temporary folder in each test, with a RecordingSink
 * catching every message the session shows. SetUp takes the configuration lock and loads the
 * store, with a short update-lock wait so contention fails fast. Complete brings the store to a
 * saved state with a user, a task folder and a queue, then clears the recorded messages. The tests
 * check state flags, the order and text of shown messages, and lines in the scheduler log. They
 * cover another update-lock holder, a second session and a configuration password blocking
 * updates.
 */
#include "cfgutil/config_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace selvane::cfgutil {
namespace {

using selvane::testing::ScopedTempFolder;

// One message as the session showed it, with its error flag.
struct Shown {
  std::string text;
  bool error;
};

class RecordingSink : public TMessageSink {
 public:
  // Records messages instead of displaying them, so tests can check their text, order and error
  // flag.
  void ShowMessage(const std::string& text, bool error) override { shown.push_back({text, error}); }
  std::vector<Shown> shown;
};

TEST(ConfigPasswordRuleTest, EightToSixteenPrintableCharactersWithoutBlanks) {
  struct Case {
    const char* password;
    bool valid;
  };
  // Traced bounds: "Short12" has 7 characters and "Abcdefgh123456789" has 17, both outside 8 to
  // 16. Blanks, tabs, an empty text and a non-ASCII byte are refused, while punctuation is
  // accepted.
  const Case cases[] = {
      {"Abc12345", true},
      {"Abcdefgh12345678", true},
      {"Short12", false},
      {"Abcdefgh123456789", false},
      {"has blank1", false},
      {"tab\tinside", false},
      {"", false},
      {"~!@#$%^&*()_+", true},
      {"caf\xE9-latin", false},
  };
  for (const Case& c : cases) {
    // Labels any failure with the password being checked.
    SCOPED_TRACE(c.password);
    EXPECT_EQ(IsValidConfigPassword(c.password), c.valid);
  }
}

class ConfigSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tasks_ = temp_.File("tasks");
    session_ = std::make_unique<TConfigSession>(sink_, temp_.Path());
    // A short lock wait, so the held-lock test fails quickly instead of waiting out a long
    // timeout.
    session_->SetUpdateLockWait({std::chrono::milliseconds(1), 2});
    // Each session in these tests takes the configuration lock before Load.
    ASSERT_TRUE(session_->AcquireConfigLock());
    ASSERT_TRUE(session_->Load());
  }

  // A store with a user, a task folder and a queue, saved.
  void Complete() {
    ASSERT_TRUE(session_->AddUser("admin", "The Administrator", UserProfile::kAdministrator, false,
                                  "Secret123"));
    ASSERT_TRUE(session_->SetUpTaskFolder(tasks_));
    ASSERT_TRUE(session_->AddQueue());
    ASSERT_TRUE(session_->Save());
    // Clears the setup messages so each test sees only its own.
    sink_.shown.clear();
  }

  std::string Log() const { return testing::ReadFile(temp_.File("SelvaneScheduler.Log")); }

  ScopedTempFolder temp_;
  std::string tasks_;
  RecordingSink sink_;
  std::unique_ptr<TConfigSession> session_;
};

TEST_F(ConfigSessionTest, FirstLoadBuildsAnEmptyStoreThatNeedsTheQuickStart) {
  EXPECT_TRUE(std::filesystem::exists(temp_.File("SelvaneScheduler.SSA")));
  EXPECT_TRUE(session_->NeedsQuickStart());
  EXPECT_TRUE(session_->CanQuickStart());
  EXPECT_FALSE(session_->CanAddQueue());
  EXPECT_EQ(session_->Status(), StatusState::kNotProtected);
  EXPECT_GT(session_->Directory().Count(), 0);
  Complete();
  EXPECT_FALSE(session_->NeedsQuickStart());
  EXPECT_FALSE(session_->CanQuickStart());
  EXPECT_TRUE(session_->CanAddQueue());
  EXPECT_FALSE(session_->IsModified());
}

TEST_F(ConfigSessionTest, SaveWhileTheUpdateLockIsHeldFailsAndKeepsTheChanges) {
  Complete();
  // An unsaved change, so the failed save has something to keep.
  session_->Manager().MaxExecs.Value = 3;
  TFileLockList other;
  std::error_code error;
  // A second lock list on the same folder holds the update lock for the whole save attempt.
  ASSERT_NE(other.AcquireUpdateLock(temp_.Path(), {}, error), nullptr);
  EXPECT_FALSE(session_->SaveChanges());
  // Two messages: the lock timeout, flagged as an error, then the not-saved notice.
  ASSERT_EQ(sink_.shown.size(), 2u);
  EXPECT_EQ(sink_.shown[0].text, "Timed out waiting for a lock");
  EXPECT_TRUE(sink_.shown[0].error);
  EXPECT_EQ(sink_.shown[1].text, "Configuration Changes Have Not Been Saved!!");
  EXPECT_TRUE(session_->IsModified());
  EXPECT_NE(Log().find("Timed out waiting for a lock"), std::string::npos);

  other.ReleaseAllLocks();
  EXPECT_TRUE(session_->Save());
  EXPECT_FALSE(session_->IsModified());
  // A successful save leaves no update lock file behind.
  EXPECT_FALSE(std::filesystem::exists(temp_.File("SelvaneSchedUpd.Lck")));
}

TEST_F(ConfigSessionTest, PasswordLifecycle) {
  Complete();
  // The confirmation must match the new password exactly.
  EXPECT_FALSE(session_->ApplyPassword("Secret12", "Secret13"));
  EXPECT_EQ(sink_.shown.back().text, "Confirming Password does not match - Please re-enter");
  ASSERT_TRUE(session_->ApplyPassword("Secret12", "Secret12"));
  EXPECT_EQ(sink_.shown.back().text,
            "Password has been set. Please save configuration to make password permanent.");
  EXPECT_NE(Log().find("Configuration Applet Password Has Been Set."), std::string::npos);
  // The password is set in memory only; after Save the status becomes password supplied.
  EXPECT_EQ(session_->Status(), StatusState::kModified);
  ASSERT_TRUE(session_->Save());
  EXPECT_EQ(session_->Status(), StatusState::kPasswordSupplied);
  // Destroying the session ends this run, so the next one opens the saved store anew.
  session_.reset();

  // The next run starts read-only until the password is supplied.
  session_ = std::make_unique<TConfigSession>(sink_, temp_.Path());
  ASSERT_TRUE(session_->AcquireConfigLock());
  ASSERT_TRUE(session_->Load());
  EXPECT_EQ(session_->Status(), StatusState::kUpdatesNotAllowed);
  EXPECT_FALSE(session_->CanSave());
  EXPECT_FALSE(session_->CanSetPassword());
  EXPECT_TRUE(session_->CanClearPassword());
  session_->Manager().MaxExecs.Value = 3;
  // A change made while updates are locked is refused at Save.
  EXPECT_FALSE(session_->Save());
  EXPECT_EQ(sink_.shown.back().text,
            "*** Configuration Updates are not allowed without Supplying Password ***");
  // Clearing also needs the password supplied first, and a wrong password is refused with its own
  // code.
  EXPECT_FALSE(session_->ClearPassword());
  EXPECT_EQ(sink_.shown.back().text, "(90) Configuration Updates Not Allowed");
  EXPECT_FALSE(session_->SupplyPassword("Wrong123"));
  EXPECT_EQ(sink_.shown.back().text, "(92) Invalid Configuration Password");
  ASSERT_TRUE(session_->SupplyPassword("Secret12"));
  ASSERT_TRUE(session_->ClearPassword());
  EXPECT_EQ(sink_.shown.back().text,
            "Password has been cleared - save configuration changes to make permanent.");
  EXPECT_FALSE(session_->HasPassword());
  EXPECT_EQ(session_->Status(), StatusState::kModified);
}

TEST_F(ConfigSessionTest, FlippingTheDeletedFlagLogsBothWays) {
  Complete();
  ASSERT_TRUE(session_->AddUser("second", "Second User", UserProfile::kStandardOperator, true,
                                "Secret456"));
  ASSERT_TRUE(session_->Rights().FindUser("second"));
  const int32_t position = session_->Rights().CurrentUserNumber();
  ASSERT_TRUE(session_->FlipUserDeleted(position));
  EXPECT_TRUE(session_->Rights().CurrentUser()->Deleted.Value);
  ASSERT_TRUE(session_->FlipUserDeleted(position));
  EXPECT_FALSE(session_->Rights().CurrentUser()->Deleted.Value);
  // Position 9 is refused.
  EXPECT_FALSE(session_->FlipUserDeleted(9));
  const std::string log = Log();
  // Both flips and the add are logged under the user's name.
  EXPECT_NE(log.find("Deleted User = second"), std::string::npos);
  EXPECT_NE(log.find("Reinstated User = second"), std::string::npos);
  EXPECT_NE(log.find("New User = second Successfully Added"), std::string::npos);
}

TEST_F(ConfigSessionTest, RefusalsAreReportedAndLogged) {
  Complete();
  // User names clash regardless of case: ADMIN duplicates admin.
  EXPECT_FALSE(
      session_->AddUser("ADMIN", "Duplicate", UserProfile::kStandardOperator, false, "Secret123"));
  EXPECT_EQ(sink_.shown.back().text,
            "Failed User Add - (40) Duplicate User Name - Add Not Allowed");
  EXPECT_TRUE(sink_.shown.back().error);
  EXPECT_FALSE(session_->SetUpTaskFolder("relative/folder"));
  // rfind at position 0 checks that the shown message starts with this text.
  EXPECT_EQ(sink_.shown.back().text.rfind("Unable to create folder relative/folder\r\n", 0), 0u);
  const std::string log = Log();
  EXPECT_NE(log.find("Failed User Add - (40)"), std::string::npos);
  // The folder failure is shown but not logged, unlike the refused user add.
  EXPECT_EQ(log.find("Unable to create folder"), std::string::npos);
}

TEST(ConfigSessionLockTest, ASecondSessionIsRefusedTheConfigurationLock) {
  ScopedTempFolder temp;
  RecordingSink sink;
  {
    TConfigSession first(sink, temp.Path());
    ASSERT_TRUE(first.AcquireConfigLock());
    TConfigSession second(sink, temp.Path());
    // The first session's lock refuses the second, with exactly one message.
    EXPECT_FALSE(second.AcquireConfigLock());
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "*** Configuration File Is Locked - Please Retry Later ***");
  }
  // Destroying the sessions at the end of the block removes the lock file.
  EXPECT_FALSE(std::filesystem::exists(temp.File("SelvaneSchedCfg.Lck")));
}

}  // namespace
}  // namespace selvane::cfgutil
