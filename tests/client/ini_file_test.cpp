/*
 * Tests the read-only INI reader, which parses text from a string or a file and answers lookups by
 * section and key, returning the caller's default when a lookup finds nothing. A file that cannot
 * be opened leaves a nonzero result code, and lookups then fall back to their defaults. Each test
 * builds one reader and only queries it afterwards.
 */
#include "client/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace selvane {
namespace {

TEST(IniFileTest, SectionsAndKeysAreFoundInAnyCaseAndValuesTrimmed) {
  // The text mixes CRLF, LF and bare CR line ends. It also has a doubled-bracket heading with
  // trailing spaces, a key with no '=', the same section again in other case, and a last line with
  // no line end, so one parse covers each form.
  const TOReadOnlyIniFile ini = TOReadOnlyIniFile::FromText(
      "[General]\r\n"
      "Last Logon User =   Ann Admin   \r\n"
      "[[known_hosts]]  \n"
      "host_1=server:8080\r"
      "NUMBER = 12\r\n"
      "FLAG\r\n"
      "BAD=twelve\n"
      "[GENERAL]\n"
      "EXTRA=x=y\n"
      "\n"
      "LAST=no line end");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"GENERAL", "LASTLOGONUSER", "Ann Admin"},
      {"general", "last logon user", "Ann Admin"},
      {"Known_Hosts", "HOST_1", "server:8080"},
      {"KNOWN_HOSTS", "flag", ""},
      {"general", "extra", "x=y"},
      {"GENERAL", "LAST", "no line end"},
      {"GENERAL", "MISSING", "default"},
      {"NOWHERE", "HOST_1", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // Keys match with their inner spaces ignored, so "LASTLOGONUSER" finds "Last Logon User". A
    // value keeps everything after its first '=', as "x=y" shows, and a key with no '=' reads as
    // an empty string rather than the default.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected);
  }
  EXPECT_EQ(ini.ReadInteger("known_hosts", "number", 0), 12);
  // A value that is not a number gives the default, 7 here, the same as a missing key does.
  EXPECT_EQ(ini.ReadInteger("KNOWN_HOSTS", "BAD", 7), 7);
  EXPECT_EQ(ini.ReadInteger("KNOWN_HOSTS", "MISSING", 7), 7);
  // A reader built from text reports result code 0.
  EXPECT_EQ(ini.ResultCode(), 0);
}

TEST(IniFileTest, LongValuesAreCutTo255) {
  const TOReadOnlyIniFile ini =
      TOReadOnlyIniFile::FromText("[S]\nK=" + std::string(300, 'v') + "\n");
  // A 300-character value reads back as 255 characters, so a longer value is cut rather than
  // refused.
  EXPECT_EQ(ini.ReadString("S", "K", "").size(), 255u);
}

TEST(IniFileTest, FileIsReadAcrossChunkBoundaries) {
  testing::ScopedTempFolder folder;
  const std::string path = folder.File("big.ini");
  {
    std::ofstream out(path, std::ios::binary);
    out << "[S]\r\n";
    // Two thousand CRLF lines make a file far larger than one line, so lines must be joined
    // correctly wherever the reader splits its reads.
    for (int i = 0; i < 2000; ++i) out << "KEY_" << i << "=value " << i << "\r\n";
  }
  const TOReadOnlyIniFile ini(path);
  EXPECT_EQ(ini.ResultCode(), 0);
  // Lookups sample the first, the last and two middle keys, with section and key in lower case.
  for (int i : {0, 500, 817, 1999}) {
    EXPECT_EQ(ini.ReadString("s", "key_" + std::to_string(i), ""), "value " + std::to_string(i));
  }
}

TEST(IniFileTest, UnreadableFileReadsAsEmpty) {
  testing::ScopedTempFolder folder;
  struct Case {
    const char* name;
    std::string path;
  };
  // A folder exists at its path but cannot be read as a file, so it must fail the same way a
  // missing file does.
  std::filesystem::create_directory(folder.File("a-folder"));
  const Case cases[] = {
      {"missing file", folder.File("missing.ini")},
      {"a folder", folder.File("a-folder")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TOReadOnlyIniFile ini(c.path);
    EXPECT_NE(ini.ResultCode(), 0);
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "default");
    EXPECT_EQ(ini.ReadInteger("S", "K", 5), 5);
  }
  const TOReadOnlyIniFile missing(folder.File("missing.ini"));
  // A missing file gives result code 20, and ResultText puts that same code into its message.
  EXPECT_EQ(missing.ResultCode(), 20);
  EXPECT_EQ(missing.ResultText(), "FAILED INIFILE FILE OPEN - RC = 20");
}

}  // namespace
}  // namespace selvane
