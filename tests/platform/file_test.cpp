/*
 * Tests the platform file layer: OpenFile opens a TFile as a FileOpening asks (access, creation,
 * exclusive creation, link following), and the tests then check positioned and gathered writes,
 * reads, sizing, locking, naming, linking, folder sync, mapping, mode copying, unique files and
 * moves. Each call reports failure through a std::error_code out parameter beside a boolean or
 * empty result. Every test works in a fresh temporary folder owned by the fixture. Contents reads
 * a file back whole, so each test compares what actually landed on disk.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;

// Read-write with creation is the fixture's default way to open. A default FileOpening does not
// create: the "reading a missing file" case below fails with no_such_file_or_directory.
FileOpening ReadWriteCreating() {
  FileOpening how;
  how.access = FileOpening::Access::kReadWrite;
  how.create = true;
  return how;
}

// Sizes the buffer from Size, reads from position zero and trims to the count ReadAt reports, so a
// short read gives a shorter string, not trailing zero bytes. Failures are recorded with EXPECT,
// and the test goes on.
std::string Contents(const TFile& file) {
  std::error_code error;
  int64_t size = 0;
  EXPECT_TRUE(file.Size(size, error)) << error.message();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  EXPECT_TRUE(file.ReadAt(0, bytes.data(), bytes.size(), done, error)) << error.message();
  bytes.resize(done);
  return bytes;
}

class FileTest : public ::testing::Test {
 protected:
  // A failed open records the system's message as a failure and still returns the unopened TFile.
  TFile Open(const std::string& name, const FileOpening& how = ReadWriteCreating()) {
    std::error_code error;
    TFile file = OpenFile(folder_.File(name), how, error);
    EXPECT_TRUE(file.IsOpen()) << error.message();
    return file;
  }

  testing::ScopedTempFolder folder_;
};

// More pieces than one system call takes, with empty pieces at the start, inside and at the end,
// so that the write continues across calls and inside a piece.
TEST_F(FileTest, GatheredWriteOfManyPiecesLandsInOrderAtItsPosition) {
  std::vector<std::string> texts;
  texts.emplace_back();
  // Every seventh piece (i = 0, 7, 14, ...) is empty, so empty pieces also sit in the middle. With
  // the two ends that makes 2502 pieces.
  for (int i = 0; i < 2500; ++i) texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i));
  texts.emplace_back();
  std::vector<ByteRun> pieces;
  std::string expected = "head";
  for (const std::string& text : texts) {
    pieces.push_back({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    expected += text;
  }
  TFile file = Open("gathered");
  std::error_code error;
  std::size_t done = 0;
  // Four bytes go first, so the gathered write starting at 4 shows it lands at its position rather
  // than at zero.
  ASSERT_TRUE(file.WriteAt(0, "head", 4, done, error));
  ASSERT_TRUE(file.WriteGatheredAt(4, pieces, error)) << error.message();
  EXPECT_EQ(expected, Contents(file));
}

TEST_F(FileTest, ReadsStopAtTheEndAndNegativePositionsAreRefused) {
  TFile file = Open("short");
  std::error_code error;
  std::size_t done = 0;
  ASSERT_TRUE(file.WriteAt(0, "abcdef", 6, done, error));
  char buffer[16] = {};
  // Reading 16 bytes from offset 4 of a 6-byte file succeeds with done = 2: stopping at the end is
  // no failure.
  ASSERT_TRUE(file.ReadAt(4, buffer, sizeof buffer, done, error));
  EXPECT_EQ(2u, done);
  EXPECT_EQ("ef", std::string(buffer, done));
  EXPECT_FALSE(file.ReadAt(-1, buffer, 1, done, error));
  EXPECT_EQ(std::errc::invalid_argument, error);
  EXPECT_FALSE(file.WriteAt(-1, "x", 1, done, error));
  EXPECT_EQ(std::errc::invalid_argument, error);

  // SetSize shrinks as well: the 6 bytes are cut to 2, leaving "ab".
  ASSERT_TRUE(file.SetSize(2, error));
  EXPECT_EQ("ab", Contents(file));
}

TEST_F(FileTest, ASecondOpeningSeesTheLockHeldUntilTheFirstCloses) {
  TFile first = Open("lock");
  TFile second = Open("lock");
  std::error_code error;
  bool held = true;
  // held starts true, so seeing it false shows the call wrote it.
  ASSERT_TRUE(first.TryLockExclusive(held, error)) << error.message();
  EXPECT_FALSE(held);
  // A refused lock returns false with held set and error clear, which tells "held by another
  // opening" apart from a failure. Two openings in one process still conflict.
  EXPECT_FALSE(second.TryLockExclusive(held, error));
  EXPECT_TRUE(held);
  EXPECT_FALSE(error);
  // Closing the first opening releases its lock, so the retry succeeds.
  ASSERT_TRUE(first.Close(error));
  EXPECT_TRUE(second.TryLockExclusive(held, error)) << error.message();
}

TEST_F(FileTest, AFileIsNamedByItsPathOnlyUntilItIsRenamedOrRemoved) {
  TFile file = Open("named");
  const std::string path = folder_.File("named");
  EXPECT_TRUE(file.IsNamed(path));
  std::error_code error;
  ASSERT_TRUE(RenameFile(path, folder_.File("moved"), error));
  EXPECT_FALSE(file.IsNamed(path));
  EXPECT_TRUE(file.IsNamed(folder_.File("moved")));
  // The new file under the old name is a different file, so the first one stays unnamed by that
  // path.
  TFile other = Open("named");  // a new file under the old name
  EXPECT_FALSE(file.IsNamed(path));
  ASSERT_TRUE(RemoveFile(folder_.File("moved"), error));
  EXPECT_FALSE(file.IsNamed(folder_.File("moved")));
  // Removing a name that no longer exists returns true.
  EXPECT_TRUE(RemoveFile(folder_.File("moved"), error)) << "a missing name is no failure";
}

TEST_F(FileTest, OpeningRules) {
  std::ofstream(folder_.File("there")) << "x";
  fs::create_symlink(folder_.File("there"), folder_.File("link"));
  FileOpening exclusive = ReadWriteCreating();
  exclusive.exclusive = true;
  FileOpening noFollow = ReadWriteCreating();
  noFollow.noFollow = true;
  struct Case {
    const char* name;
    const char* file;
    FileOpening how;
    std::errc expected;  // std::errc() when it opens
  } const cases[] = {
      {"reading a missing file", "missing", FileOpening{}, std::errc::no_such_file_or_directory},
      {"creating a missing file", "new", ReadWriteCreating(), std::errc()},
      {"creating an existing file exclusively", "there", exclusive, std::errc::file_exists},
      {"a link where none is followed", "link", noFollow, std::errc::too_many_symbolic_link_levels},
      {"a link followed", "link", ReadWriteCreating(), std::errc()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    const TFile file = OpenFile(folder_.File(c.file), c.how, error);
    // std::errc() equals only a cleared error code, so a case that opens must also leave error
    // empty.
    EXPECT_EQ(c.expected == std::errc(), file.IsOpen());
    EXPECT_TRUE(error == c.expected) << error.message();
  }
}

TEST_F(FileTest, ALinkIsASecondNameOfTheSameContents) {
  TFile file = Open("first");
  std::error_code error;
  std::size_t done = 0;
  ASSERT_TRUE(file.WriteAt(0, "shared", 6, done, error));
  ASSERT_TRUE(LinkFile(folder_.File("first"), folder_.File("second"), error)) << error.message();
  EXPECT_TRUE(file.IsNamed(folder_.File("second")));
  // Linking onto a name that already exists fails with file_exists.
  EXPECT_FALSE(LinkFile(folder_.File("first"), folder_.File("second"), error));
  EXPECT_EQ(std::errc::file_exists, error);
  EXPECT_TRUE(SyncFolder(folder_.Path(), error)) << error.message();
  EXPECT_FALSE(SyncFolder(folder_.File("first"), error)) << "a file is no folder";
}

TEST_F(FileTest, MappingShowsTheWholeFileAndNothingForAnEmptyOne) {
  TFile file = Open("mapped");
  // error starts as EIO, so the check below shows MapAll clears it when the file is empty and
  // returns null.
  std::error_code error(EIO, std::system_category());
  EXPECT_EQ(nullptr, file.MapAll(error));
  EXPECT_FALSE(error) << "an empty file is no failure";
  std::size_t done = 0;
  ASSERT_TRUE(file.WriteAt(0, "mapped bytes", 12, done, error));
  const std::unique_ptr<TFileMapping> mapping = file.MapAll(error);
  ASSERT_NE(nullptr, mapping) << error.message();
  EXPECT_EQ("mapped bytes", std::string(reinterpret_cast<const char*>(mapping->Bytes().data()),
                                        mapping->Bytes().size()));

  // A file open for writing only cannot be mapped for reading: the system says why.
  FileOpening writeOnly;
  writeOnly.access = FileOpening::Access::kWrite;
  // The same file is opened write-only. Mapping it fails, and error carries the system's EACCES.
  EXPECT_EQ(nullptr, Open("mapped", writeOnly).MapAll(error));
  EXPECT_EQ(std::error_code(EACCES, std::system_category()), error);
}

TEST_F(FileTest, CopyingTheModeTakesTheModelsBitsOrSaysWhyNot) {
  const std::string model = folder_.File("model");
  std::ofstream(model) << "model";
  ASSERT_EQ(0, ::chmod(model.c_str(), 0640));
  TFile file = Open("copy");
  // CopyModeFrom returns an error code that is empty on success, so EXPECT_FALSE means it worked.
  EXPECT_FALSE(file.CopyModeFrom(model));
  struct stat status {};
  ASSERT_EQ(0, ::fstat(file.Get(), &status));
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type.
  EXPECT_EQ(0640u, status.st_mode & 07777);

  EXPECT_EQ(std::error_code(ENOENT, std::system_category()),
            file.CopyModeFrom(folder_.File("missing")));
  ASSERT_EQ(0, ::fstat(file.Get(), &status));
  EXPECT_EQ(0640u, status.st_mode & 07777) << "left as it was";
}

TEST_F(FileTest, UniqueFilesAreNewEmptyFilesWithThePrefix) {
  std::error_code error;
  std::string first;
  std::string second;
  TFile a = CreateUniqueFile(folder_.Path(), "tmp", first, error);
  TFile b = CreateUniqueFile(folder_.Path(), "tmp", second, error);
  ASSERT_TRUE(a.IsOpen() && b.IsOpen()) << error.message();
  // Two calls with the same prefix in the same folder give distinct paths.
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(folder_.Path()), fs::path(first).parent_path());
  EXPECT_TRUE(fs::path(first).filename().string().starts_with("tmp"));
  EXPECT_EQ("", Contents(a));

  const TFile none = CreateUniqueFile(folder_.File("no such folder"), "tmp", first, error);
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(std::errc::no_such_file_or_directory, error);
}

TEST_F(FileTest, AMovedFileStaysOpenInItsNewOwnerOnly) {
  TFile taken;
  {
    TFile file = Open("moved");
    // Move assignment hands the open file to taken.
    taken = std::move(file);
    // The moved-from object is closed, and closes nothing when it goes.
    EXPECT_FALSE(file.IsOpen());
  }
  std::error_code error;
  std::size_t done = 0;
  EXPECT_TRUE(taken.WriteAt(0, "x", 1, done, error)) << error.message();
  EXPECT_TRUE(taken.Close(error)) << error.message();
  EXPECT_FALSE(taken.IsOpen());
}

}  // namespace
}  // namespace selvane
