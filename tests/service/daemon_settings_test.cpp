/*
 * Tests how daemon settings are read from settings text and command-line arguments, and how they
 * are then checked as a whole. Each case starts from a fresh default DaemonSettings and feeds it
 * lines through ApplySettingsText or ApplyArguments. It then compares the accept or refuse result,
 * the resulting fields, and the error text or warnings. CheckSettings is a separate, later step
 * that judges combinations of values that a single line cannot, such as the monitor being switched
 * on without an acceptable hash. SCOPED_TRACE labels each table row so a failure names its case.
 */
#include "service/daemon_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace selvane {
namespace {

// Parsing succeeds in all five rows, so refusing the monitor setup is done only by CheckSettings
// after reading. A hash other than the published one passes, and a hash without MonitorEnabled
// leaves the monitor off while still counting as usable.
TEST(DaemonSettingsTest, MonitorIsOffUnlessSwitchedOnWithAnOwnHash) {
  struct Case {
    const char* name;
    const char* text;
    bool usable;
    bool enabled;
  };
  const Case cases[] = {
      {"nothing said", "", true, false},
      {"on without a hash", "MonitorEnabled = yes\n", false, true},
      {"on with the published hash",
       "MonitorEnabled = yes\nMonitorPasswordHash = 7CDBE2E1ED378B274197C8D04C5B7ABA\n", false,
       true},
      {"on with an own hash",
       "MonitorEnabled = yes\nMonitorPasswordHash = 0123456789ABCDEF0123456789ABCDEF\n", true,
       true},
      {"a hash alone switches nothing on",
       "MonitorPasswordHash = 0123456789ABCDEF0123456789ABCDEF\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaemonSettings settings;
    std::string error;
    // ASSERT_TRUE returns from the whole test, so one row failing to parse also skips every row
    // after it.
    ASSERT_TRUE(ApplySettingsText(c.text, settings, error)) << error;
    EXPECT_EQ(settings.monitor.enabled, c.enabled);
    EXPECT_EQ(CheckSettings(settings, error), c.usable);
    if (!c.usable) {
      // A refusal must name the key at fault, so the operator knows which line to change.
      EXPECT_NE(error.find("MonitorPasswordHash"), std::string::npos) << error;
    }
  }
}

// The accepted range is 8 to 65536 inclusive; 7 and 65537 are each one step outside an end, and a
// non-number is refused outright.
TEST(DaemonSettingsTest, MaxConnectionsWithinItsBounds) {
  struct Case {
    const char* value;
    bool accepted;
  };
  const Case cases[] = {{"8", true},  {"256", true},    {"65536", true},
                        {"7", false}, {"65537", false}, {"many", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DaemonSettings settings;
    std::string error;
    EXPECT_EQ(ApplySettingsText(std::string("MaxConnections = ") + c.value, settings, error),
              c.accepted);
    if (c.accepted) {
      // std::stoi is reached only for accepted rows, which are all plain decimals.
      EXPECT_EQ(settings.maxConnections, std::stoi(c.value));
    }
  }
  // The default of 256 lies inside the bounds, so an empty settings file never needs this key.
  EXPECT_EQ(DaemonSettings{}.maxConnections, 256);
}

// The bounds are 1 to 99999999 inclusive; the rows probe both ends, a negative value and a word.
TEST(DaemonSettingsTest, MaxTasksPerQueueWithinItsBounds) {
  struct Case {
    const char* value;
    bool accepted;
  };
  const Case cases[] = {{"1", true},          {"1000000", true}, {"99999999", true}, {"0", false},
                        {"100000000", false}, {"-5", false},     {"lots", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DaemonSettings settings;
    std::string error;
    EXPECT_EQ(ApplySettingsText(std::string("MaxTasksPerQueue = ") + c.value, settings, error),
              c.accepted);
    if (c.accepted) {
      EXPECT_EQ(settings.maxTasksPerQueue, std::stoi(c.value));
    }
  }
  EXPECT_EQ(DaemonSettings{}.maxTasksPerQueue, 1000000);
}

// The value is read in MiB and stored in bytes by shifting 20 bits, for example 4 gives 4 << 20 =
// 4194304. The top value, 65536 MiB, is 2^36 bytes, which does not fit in 32 bits, hence the
// uint64_t arithmetic. The twenty-digit value is beyond the uint64_t range and must be refused,
// not wrapped.
TEST(DaemonSettingsTest, UnsentReplyLimitWithinItsBounds) {
  struct Case {
    const char* value;
    uint64_t bytes;  // 0: refused
  };
  const Case cases[] = {{"4", 4u << 20}, {"64", 64u << 20}, {"65536", uint64_t{1} << 36}, {"3", 0},
                        {"65537", 0},    {"-1", 0},         {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DaemonSettings settings;
    std::string error;
    EXPECT_EQ(ApplySettingsText(std::string("UnsentReplyLimitMiB = ") + c.value, settings, error),
              c.bytes != 0);
    if (c.bytes != 0) {
      EXPECT_EQ(settings.unsentReplyLimit, c.bytes);
    }
  }
  EXPECT_EQ(DaemonSettings{}.unsentReplyLimit, uint64_t{64} << 20);
}

// Limits are read in KiB and stored in bytes: 4 gives 4096, and 1048576 gives 2^30. Each line sets
// only one field, so accepted rows expect the other field to keep its default constant.
TEST(DaemonSettingsTest, OutputSettingsWithinTheirBounds) {
  struct Case {
    const char* line;
    bool accepted;
    int64_t limit;
    int32_t runsKept;
  };
  const Case cases[] = {
      {"OutputLimitKiB = 4", true, 4096, kDefaultOutputRunsKept},
      {"OutputLimitKiB = 1048576", true, int64_t{1} << 30, kDefaultOutputRunsKept},
      {"OutputLimitKiB = 3", false, 0, 0},
      {"OutputLimitKiB = 1048577", false, 0, 0},
      {"OutputRunsKept = 1", true, kDefaultOutputLimit, 1},
      {"OutputRunsKept = 1000", true, kDefaultOutputLimit, 1000},
      {"OutputRunsKept = 0", false, 0, 0},
      {"OutputRunsKept = some", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DaemonSettings settings;
    std::string error;
    EXPECT_EQ(ApplySettingsText(c.line, settings, error), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(settings.output.limit, c.limit);
      EXPECT_EQ(settings.output.runsKept, c.runsKept);
    }
  }
}

// These rows cover four rules: SharedJobLimit must lie between 1 and 100000, the tool folder must
// be an absolute path, the partition must be one word, and an unbalanced quote in the options is
// refused.
TEST(DaemonSettingsTest, ClusterSettingsWithinTheirBounds) {
  struct Case {
    const char* line;
    bool accepted;
  };
  const Case cases[] = {
      {"SharedJobLimit = 1", true},
      {"SharedJobLimit = 0", false},
      {"SharedJobLimit = 100001", false},
      {"SlurmToolFolder = /opt/slurm/bin", true},
      {"SlurmToolFolder = bin", false},
      {"SlurmPartition = batch", true},
      {"SlurmPartition = two words", false},
      {"SlurmOptions = --time=10 --mem=1G", true},
      {"SlurmOptions = --comment='a b", false},
      // Which queues are Shared is stored with each queue.
      {"SharedQueues = 1, 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DaemonSettings settings;
    std::string error;
    EXPECT_EQ(ApplySettingsText(c.line, settings, error), c.accepted) << error;
  }
  DaemonSettings settings;
  std::string error;
  // Options are split into words the way a shell would split them. Double quotes keep "--comment=a
  // b" as one word, and single quotes inside a word are removed too, so --x='c d' becomes --x=c d.
  ASSERT_TRUE(
      ApplySettingsText("SlurmOptions = --time=10 \"--comment=a b\" --x='c d'", settings, error));
  EXPECT_EQ(settings.slurm.extraOptions,
            (std::vector<std::string>{"--time=10", "--comment=a b", "--x=c d"}));
}

// The values Off and on are both accepted, so the switch takes either capitalisation.
TEST(DaemonSettingsTest, ImmediateDispatchIsOnUnlessSwitchedOff) {
  EXPECT_TRUE(DaemonSettings{}.immediateDispatch);
  DaemonSettings settings;
  std::string error;
  ASSERT_TRUE(ApplySettingsText("ImmediateDispatch = Off\n", settings, error)) << error;
  EXPECT_FALSE(settings.immediateDispatch);
  // ApplyArguments is applied after the text here, so its value replaces the one read from the
  // file.
  ASSERT_TRUE(ApplyArguments({"--immediate-dispatch", "on"}, settings, error)) << error;
  EXPECT_TRUE(settings.immediateDispatch);  // the command line wins
  // A word that is not an on or off value is refused, and the error names the key.
  EXPECT_FALSE(ApplySettingsText("ImmediateDispatch = soon\n", settings, error));
  EXPECT_NE(error.find("ImmediateDispatch"), std::string::npos) << error;
}

}  // namespace
}  // namespace selvane

namespace selvane {
namespace {

// The hash file may end with a line break or not. Text that is not a hash, 300 characters of
// content, or a missing file are all refused. None of the file cases produces a warning; only a
// hash given directly on the command line does.
TEST(DaemonSettingsTest, MonitorHashComesFromAFileOrWithAWarning) {
  testing::ScopedTempFolder folder;
  const std::string hash = "0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    const char* name;
    std::string content;  // of the hash file; empty: no file
    bool accepted;
  };
  const Case cases[] = {
      {"hash and line break", hash + "\n", true},
      {"hash alone", hash, true},
      {"not a hash", "secret\n", false},
      {"too large", std::string(300, 'A'), false},
      {"missing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(std::string(c.name) + ".hash");
    if (!c.content.empty()) std::ofstream(path) << c.content;
    DaemonSettings settings;
    std::string error;
    EXPECT_EQ(ApplyArguments({"--monitor-hash-file", path}, settings, error), c.accepted) << error;
    if (c.accepted) {
      EXPECT_EQ(settings.monitor.passwordHash, hash);
    }
    // A refusal is reported through error alone and adds nothing to the warnings.
    EXPECT_TRUE(settings.warnings.empty());
  }
  // The hash on the command line still works, with a warning.
  DaemonSettings settings;
  std::string error;
  ASSERT_TRUE(ApplyArguments({"--monitor-hash", hash}, settings, error)) << error;
  EXPECT_EQ(settings.monitor.passwordHash, hash);
  ASSERT_EQ(settings.warnings.size(), 1u);
  // The warning points the operator to the file option as the replacement.
  EXPECT_NE(settings.warnings[0].find("--monitor-hash-file"), std::string::npos);
}

}  // namespace
}  // namespace selvane
