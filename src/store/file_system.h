#pragma once
// The file operations the container needs, in its own terms: a file on disk as a DataStream,
// temporary files, atomic replacement by rename. The system calls are platform/file.h's; these
// turn their failures into EZtStructuredStorage.
// Not thread-safe per object; the free functions may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"
#include "store/data_stream.h"

namespace selvane {

class FileDataStream final : public DataStream {
 public:
  // Opens `path` for reading, or for reading and writing. With `create`, a missing file is
  // created (an existing one is never truncated). Throws kCannotOpenFile on failure.
  static std::unique_ptr<FileDataStream> Open(const std::string& path, bool writable, bool create);

  FileDataStream(TFile file, bool writable) : file_(std::move(file)), writable_(writable) {}

  std::size_t ReadAt(int64_t position, void* buffer, std::size_t count) override;
  void WriteAt(int64_t position, const void* data, std::size_t count) override;
  void WriteGathered(int64_t position, std::span<const ByteRun> pieces) override;  // pwritev
  int64_t Size() override;
  void SetSize(int64_t size) override;
  bool IsWritable() const override { return writable_; }
  void Flush() override;
  // A read-only mapping of the file (a copy when it cannot be mapped).
  std::unique_ptr<DataView> ViewAll() override;

  TFile& File() { return file_; }

 private:
  TFile file_;
  bool writable_;
};

// A new empty file, open for reading and writing, in `folder` with a unique name beginning with
// `prefix`. Throws kCannotCreateFile.
struct TemporaryFile {
  std::string path;
  std::unique_ptr<FileDataStream> stream;
};
TemporaryFile CreateTemporaryFile(const std::string& folder, const std::string& prefix);

// The path of the file that `path` names, with a symbolic link at `path` itself followed, so that
// replacing it replaces the file and not the link. `path` when it is no link.
std::string ResolveLinkedFile(const std::string& path);
// The folder part of `path`; "." for a bare name.
std::string FolderOfFile(const std::string& path);
// Gives the open file `to` the permission bits (and, when allowed, the owner) of the file at
// `model`. Quietly does nothing when `model` cannot be read.
void CopyFileMode(const std::string& model, FileDataStream& to);
// Renames `from` over `to` in one step. Throws kReplaceFailed (nothing renamed).
void RenameOver(const std::string& from, const std::string& to);
// Makes the entries of the folder of `path` durable (a rename into it, for one). Throws
// kFolderFlushFailed: the entries then are as durable as the system makes them on its own.
void FlushFolderOf(const std::string& path);
// RenameOver, then FlushFolderOf `to`. A kFolderFlushFailed means the rename was made.
void ReplaceFile(const std::string& from, const std::string& to);
// Removes the file at `path`, ignoring failure.
void RemoveFileQuietly(const std::string& path);

}  // namespace selvane
