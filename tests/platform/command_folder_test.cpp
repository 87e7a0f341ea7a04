/*
 * Tests the listing of command files: only regular, non-hidden files with one of the command
 * extensions are named, upper or lower case alike, and a path that cannot be read as a folder
 * gives an empty list with the error code set.
 */
#include "platform/command_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace selvane {
namespace {

TEST(CommandFolderTest, ListsOrdinaryVisibleCommandFilesOnly) {
  testing::ScopedTempFolder folder;
  for (const char* name :
       {"run.bat", "TOOL.EXE", "start.lnk", "job.cmd", "notes.txt", ".hidden.bat", "noextension"}) {
    std::ofstream(folder.File(name)) << "x";
  }
  // A folder with a command extension, a dangling link, a hidden file, and files with other or no
  // extensions are all left out without setting an error.
  std::filesystem::create_directory(folder.File("folder.bat"));
  std::filesystem::create_symlink(folder.File("missing.exe"), folder.File("dangling.exe"));
  std::error_code error;
  std::vector<std::string> names = ListCommandFiles(folder.Path(), error);
  EXPECT_FALSE(error);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TOOL.EXE", "job.cmd", "run.bat", "start.lnk"}));
}

TEST(CommandFolderTest, AFolderThatCannotBeReadIsAnError) {
  testing::ScopedTempFolder folder;
  std::error_code error;
  EXPECT_TRUE(ListCommandFiles(folder.File("missing"), error).empty());
  // The error code tells a missing path apart from a plain file.
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  std::ofstream(folder.File("plain")) << "x";
  EXPECT_TRUE(ListCommandFiles(folder.File("plain"), error).empty());
  EXPECT_EQ(error, std::errc::not_a_directory);
}

}  // namespace
}  // namespace selvane
