/*
 * Checks the name helpers: SameName and comparing FoldName results must agree on case-blind
 * matching, including bytes above 127, and NormalizePath then SplitPath must split paths at the
 * last slash.
 */
#include "store/zt_names.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(ZtNamesTest, NamesCompareWithoutRegardToCase) {
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"ascii", "Queue1.QDF", "qUEUE1.qdf", true},
      {"latin1 letters", "\xE9t\xE9", "\xC9T\xC9", true},  // ete / ETE with accents
      {"cp1252 extras", "\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F",
       true},  // s-caron oe z-caron y-diaeresis
      {"division sign is no letter", "\xF7", "\xD7", false},
      {"different length", "abc", "abcd", false},
      {"different letters", "abc", "abd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SameName(c.a, c.b), c.same);
    // Both checks must agree, so folding and direct comparison cannot drift apart.
    EXPECT_EQ(FoldName(c.a) == FoldName(c.b), c.same);
  }
}

TEST(ZtNamesTest, PathsSplitAtTheLastSlashAndReadBackslashAsSlash) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"/a/b", "/a", "b"},   {"/b", "/", "b"}, {"/a/b/", "/a/b", ""},
      {"\\a\\b", "/a", "b"}, {"b", "", "b"},   {"/", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Normalizing first is what makes a backslash path split like its slash form.
    SplitPathResult split = SplitPath(NormalizePath(c.path));
    EXPECT_EQ(split.folder, c.folder);
    EXPECT_EQ(split.name, c.name);
  }
  // Repeated and trailing slashes yield no empty names; the root yields none.
  EXPECT_EQ(FolderPathNames("//a///b/"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(FolderPathNames("/").empty());
}

}  // namespace
}  // namespace selvane
