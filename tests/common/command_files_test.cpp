/*
 * Checks that CommandFileKind classifies a name only by the text after the last dot of its final
 * path part, in any letter case. A dotted directory, a later extension such as .txt, or a bare
 * trailing dot therefore yields kNone.
 */
#include "common/command_files.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(CommandFileKindTest, TheLastExtensionOfTheLastPartDecidesInAnyCase) {
  struct Case {
    const char* name;
    CommandKind kind;
  };
  const Case cases[] = {
      {"run.exe", CommandKind::kProgram},    {"RUN.Com", CommandKind::kProgram},
      {"job.bat", CommandKind::kScript},     {"job.CMD", CommandKind::kScript},
      {"start.LnK", CommandKind::kShortcut}, {"/tasks/a.b/job.bat", CommandKind::kScript},
      {"notes.txt", CommandKind::kNone},     {"job.bat.txt", CommandKind::kNone},
      {"noextension", CommandKind::kNone},   {"/tasks/x.bat/job", CommandKind::kNone},
      {"job.", CommandKind::kNone},          {"", CommandKind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandFileKind(c.name), c.kind);
  }
}

}  // namespace
}  // namespace selvane
