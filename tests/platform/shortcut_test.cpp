/*
 * Checks that ResolveShortcut follows symbolic links, whether their target path is absolute or
 * relative, reads the Exec and Path lines of a desktop entry file, and returns empty values for a
 * file it cannot read. Each test builds its files inside a scoped temporary folder.
 */
#include "platform/shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace selvane {
namespace {

TEST(ShortcutTest, SymbolicLink) {
  testing::ScopedTempFolder folder;
  std::filesystem::create_directories(folder.File("bin"));
  std::ofstream(folder.File("bin/tool.exe")) << "x";
  std::filesystem::create_symlink(folder.File("bin/tool.exe"), folder.File("tool.lnk"));
  // The relative target is taken against the link's own folder, so relative.lnk in the temporary
  // folder still reaches bin/tool.exe there.
  std::filesystem::create_symlink("bin/tool.exe", folder.File("relative.lnk"));
  const Shortcut absolute = ResolveShortcut(folder.File("tool.lnk"));
  EXPECT_EQ(absolute.target, folder.File("bin/tool.exe"));
  EXPECT_EQ(absolute.arguments, "");
  // The working folder is the target's parent folder, here bin.
  EXPECT_EQ(absolute.workingFolder, folder.File("bin"));
  EXPECT_EQ(ResolveShortcut(folder.File("relative.lnk")).target, folder.File("bin/tool.exe"));
}

TEST(ShortcutTest, DesktopEntry) {
  testing::ScopedTempFolder folder;
  // The quoted first token of Exec becomes the target with its quotes dropped and its space kept.
  // The rest of the line, quotes included, becomes the arguments.
  std::ofstream(folder.File("job.lnk"))
      << "[Desktop Entry]\r\nType=Application\r\nExec=\"/opt/my tools/run.sh\" -q \"a b\"\r\n"
      << "Path=/var/jobs\r\n";
  const Shortcut entry = ResolveShortcut(folder.File("job.lnk"));
  EXPECT_EQ(entry.target, "/opt/my tools/run.sh");
  EXPECT_EQ(entry.arguments, "-q \"a b\"");
  EXPECT_EQ(entry.workingFolder, "/var/jobs");

  // Arguments are cut to 500 characters, so the 600 'a' characters after /bin/x come back as 500.
  std::ofstream(folder.File("long.lnk")) << "Exec=/bin/x " << std::string(600, 'a') << "\n";
  EXPECT_EQ(ResolveShortcut(folder.File("long.lnk")).arguments.size(), 500u);
}

TEST(ShortcutTest, UnreadableShortcutGivesEmptyValues) {
  testing::ScopedTempFolder folder;
  const Shortcut missing = ResolveShortcut(folder.File("missing.lnk"));
  EXPECT_EQ(missing.target, "");
  EXPECT_EQ(missing.arguments, "");
  EXPECT_EQ(missing.workingFolder, "");
}

}  // namespace
}  // namespace selvane
