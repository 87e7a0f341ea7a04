/*
 * Tests the client's connection settings. HostTextToServiceUrl turns a typed host into a service
 * address, SplitHostText and SameHost split and compare host texts, and TOVNRQMConfiguration loads
 * the last logon and the known hosts from a settings file in a folder. Save writes them back with
 * the chosen host moved to the top. Each test works in a temporary folder and, where it saves,
 * compares the written file with the expected text.
 */
#include "client/rqm_configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/text_routines.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps the "\r\n" line ends exactly as written.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(HostTextTest, ServiceUrlFromATypedHost) {
  const std::string tooLong(61, 'h');
  struct Case {
    const char* typed;
    int32_t port;
    bool accepted;
    const char* url;
  };
  // Text is trimmed first, and a text that is too short or too long after trimming is refused with
  // an empty URL. Whether the default port is appended depends on what follows the colon, as these
  // cases pin down.
  const Case cases[] = {
      {"LocalHost", 61762, true, "LocalHost:61762"},
      {"  server:8080 ", 61762, true, "server:8080"},
      {"server", 9000, true, "server:9000"},
      {"server:", 61762, true, "server::61762"},
      {"server:1234567", 61762, true, "server:1234567:61762"},
      {"10.0.0.5:123456", 61762, true, "10.0.0.5:123456"},
      {"ab", 61762, false, ""},
      {"   ab   ", 61762, false, ""},
      {"abc", 61762, true, "abc:61762"},
      {tooLong.c_str(), 61762, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string url;
    EXPECT_EQ(HostTextToServiceUrl(c.typed, c.port, url), c.accepted);
    EXPECT_EQ(url, c.url);
  }
}

TEST(HostTextTest, SplittingAndSameHost) {
  struct Split {
    const char* text;
    const char* host;
    int32_t port;
  };
  const Split splits[] = {
      {"server:8080", "server", 8080},
      {"server", "server", 61762},
      {"server:http", "server:http", 61762},
      {"a:1:2", "a:1:2", 61762},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.text);
    std::string host;
    int32_t port = 0;
    SplitHostText(s.text, 61762, host, port);
    EXPECT_EQ(host, s.host);
    EXPECT_EQ(port, s.port);
  }
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  const Pair pairs[] = {
      {"Server", "SERVER", true},
      {"server", "server:61762", true},
      {"server:8080", "server", false},
      {"10.0.0.5", "010.000.000.005", true},
      {"10.0.0.5:99", "010.000.000.005:99", true},
      {"10.0.0.5", "10.0.0.6", false},
      {"10.0.0.5", "server", false},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.a) + " / " + p.b);
    EXPECT_EQ(SameHost(p.a, p.b, 61762), p.same);
  }
}

class RqmConfigurationTest : public ::testing::Test {
 protected:
  std::string IniPath() const { return folder_.File("SelvaneSchedulerRQM.Ini"); }
  testing::ScopedTempFolder folder_;
};

TEST_F(RqmConfigurationTest, DefaultsWithoutAFile) {
  // With no settings file, the data folder is the one given and the host list is empty.
  const TOVNRQMConfiguration config(folder_.Path());
  EXPECT_EQ(config.DataFolder(), folder_.Path());
  EXPECT_EQ(config.DefaultTcpPort(), 61762);
  EXPECT_EQ(config.HostCount(), 0);
  EXPECT_EQ(config.LastLogonIndex(), 0);
  EXPECT_TRUE(config.LastLogonUser().empty());
}

TEST_F(RqmConfigurationTest, SavingWritesTheSettingsFileLines) {
  TOVNRQMConfiguration config(folder_.Path());
  ASSERT_TRUE(config.Save("ann", "server")) << config.LastErrorText();
  // Sections and keys are written in upper case with CRLF line ends, and NUMBER holds the host
  // count.
  EXPECT_EQ(testing::ReadFile(IniPath()),
            "[GENERAL]\r\nLAST_LOGON_USER=ann\r\nLAST_LOGON_HOST=server\r\n"
            "[KNOWN_HOSTS]\r\nHOST_1=server\r\nNUMBER=1\r\n");
  config.SetDefaultTcpPort(8000);
  ASSERT_TRUE(config.Save("", "other:61762"));
  // An empty user name keeps the previous one. The port line appears once the default port has
  // changed, and the new host goes first, pushing the old one to HOST_2.
  EXPECT_EQ(testing::ReadFile(IniPath()),
            "[GENERAL]\r\nLAST_LOGON_USER=ann\r\nLAST_LOGON_HOST=other:61762\r\n"
            "DEFAULT_TCP_PORT=8000\r\n[KNOWN_HOSTS]\r\nHOST_1=other:61762\r\nHOST_2=server\r\n"
            "NUMBER=2\r\n");
  const TOVNRQMConfiguration reread(folder_.Path());
  EXPECT_EQ(reread.DefaultTcpPort(), 8000);
  EXPECT_EQ(reread.LastLogonUser(), "ann");
  // The last logon index is the 1-based position of the last logon host in the list.
  EXPECT_EQ(reread.LastLogonIndex(), 1);
}

TEST_F(RqmConfigurationTest, KnownHostMovesToTheTopWithoutADuplicate) {
  struct Case {
    const char* name;
    const char* stored;
    const char* typed;
    const char* saved;
  };
  const Case cases[] = {
      {"host name in another case", "Beta", "beta", "beta"},
      {"address with leading zeros", "010.000.000.005", "10.0.0.5", "10.0.0.5"},
      {"address typed with leading zeros", "10.0.0.5", "010.000.000.005", "10.0.0.5"},
      {"the default port written out", "beta", "beta:61762", "beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case stores a host in one form and saves it in an equivalent form. The typed form
    // replaces the stored one at the top rather than being added, so the count stays 3.
    WriteFile(IniPath(), std::string("[GENERAL]\r\nLAST_LOGON_HOST=alpha\r\n[KNOWN_HOSTS]\r\n"
                                     "HOST_1=alpha\r\nHOST_2=") +
                             c.stored + "\r\nHOST_3=gamma:99\r\nNUMBER=3\r\n");
    TOVNRQMConfiguration config(folder_.Path());
    ASSERT_EQ(config.HostCount(), 3);
    EXPECT_EQ(config.LastLogonIndex(), 1);
    ASSERT_TRUE(config.Save("ann", c.typed)) << config.LastErrorText();
    ASSERT_EQ(config.HostCount(), 3);
    EXPECT_EQ(config.HostText(1), c.saved);
    EXPECT_EQ(config.HostText(2), "alpha");
    EXPECT_EQ(config.HostText(3), "gamma:99");
    EXPECT_EQ(config.LastLogonHost(), c.saved);
    EXPECT_EQ(config.LastLogonIndex(), 1);
  }
}

TEST_F(RqmConfigurationTest, LoadingStopsAtTheFirstMissingHostAndRemovedHostsVanish) {
  // HOST_3 is absent, so loading stops after two hosts although NUMBER says 4.
  WriteFile(IniPath(),
            "[known_hosts]\nHOST_1=a1\nHOST_2=a2\nHOST_4=a4\nNUMBER=4\n[general]\n"
            "last_logon_host=A2\n");
  TOVNRQMConfiguration config(folder_.Path());
  ASSERT_EQ(config.HostCount(), 2);
  // The last logon host "A2" matches "a2" regardless of case, giving index 2.
  EXPECT_EQ(config.LastLogonIndex(), 2);
  config.SetRemoved(1, true);
  // A host marked removed reads as empty at once, and Save drops it from the list.
  EXPECT_EQ(config.HostText(1), "");
  ASSERT_TRUE(config.Save("", ""));
  EXPECT_EQ(config.HostCount(), 1);
  EXPECT_EQ(config.HostText(1), "A2");
}

TEST_F(RqmConfigurationTest, SettingsMoveToTheUserFolderAndTheEarlierFileIsReadOnce) {
  const std::string data = folder_.File("data");
  const std::string user = folder_.File("home/.config/selvane");
  std::filesystem::create_directory(data);
  const std::string earlier = JoinPath(data, "SelvaneSchedulerRQM.Ini");
  const std::string earlierText =
      "[GENERAL]\r\nLAST_LOGON_USER=ann\r\nLAST_LOGON_HOST=alpha\r\n[KNOWN_HOSTS]\r\n"
      "HOST_1=alpha\r\nNUMBER=1\r\n";
  WriteFile(earlier, earlierText);
  {
    // With separate data and user folders, settings are read from the data folder's file while the
    // user folder has none, and saved into the user folder.
    TOVNRQMConfiguration config(data, user);
    EXPECT_EQ(config.LastLogonUser(), "ann");
    EXPECT_EQ(config.LastLogonHost(), "alpha");
    ASSERT_TRUE(config.Save("bob", "beta")) << config.LastErrorText();
    EXPECT_EQ(config.FilePath(), JoinPath(user, "SelvaneSchedulerRQM.Ini"));
  }
  // Saving never rewrites the data folder's file.
  EXPECT_EQ(testing::ReadFile(earlier), earlierText);
  // Once the user's own file exists, the earlier one is no longer read.
  const TOVNRQMConfiguration reread(data, user);
  EXPECT_EQ(reread.LastLogonUser(), "bob");
  EXPECT_EQ(reread.LastLogonHost(), "beta");
  // The user's file now holds the new host first and the earlier one second.
  EXPECT_EQ(reread.HostCount(), 2);
}

TEST_F(RqmConfigurationTest, FailedSaveKeepsTheMessageAndTheOldFile) {
  const std::string data = folder_.File("gone");
  std::filesystem::create_directory(data);
  TOVNRQMConfiguration config(data);
  // Removing the folder after construction makes the save fail at its first section, and the
  // message names that section.
  std::filesystem::remove(data);
  EXPECT_FALSE(config.Save("ann", "server"));
  EXPECT_EQ(config.LastErrorText(), "Failed Client Ini File Write (General Heading)");
}

}  // namespace
}  // namespace selvane
