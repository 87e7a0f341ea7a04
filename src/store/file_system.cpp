/*
 * Backs the container's storage with files on disk. FileDataStream wraps an open TFile and turns
 * each failed platform call into ThrowStorageError, while the free functions build temporary files
 * and an atomic replace from a rename followed by a folder flush. To swap in a new copy, a caller
 * creates a temporary file, writes and flushes it, then calls ReplaceFile so that the name moves
 * to the copy in one step.
 */
#include "store/file_system.h"

#include <filesystem>
#include <system_error>

#include "store/structured_storage_errors.h"

namespace selvane {

namespace {

// Owns the file mapping, so the span returned by Bytes stays valid exactly as long as this view
// does.
class MappedView final : public DataView {
 public:
  explicit MappedView(std::unique_ptr<TFileMapping> mapping) : mapping_(std::move(mapping)) {}
  std::span<const uint8_t> Bytes() const override { return mapping_->Bytes(); }

 private:
  std::unique_ptr<TFileMapping> mapping_;
};

}  // namespace

std::unique_ptr<FileDataStream> FileDataStream::Open(const std::string& path, bool writable,
                                                     bool create) {
  FileOpening how;
  how.access = writable ? FileOpening::Access::kReadWrite : FileOpening::Access::kRead;
  how.create = create;
  std::error_code error;
  TFile file = OpenFile(path, how, error);
  bool regular = false;
  // IsRegularFile sets regular and may fill the same error code, so either failure is reported
  // with the message of the call that failed.
  if (!file.IsOpen() || !file.IsRegularFile(regular, error)) {
    ThrowStorageError(zt_errors::kCannotOpenFile, {path, error.message()});
  }
  if (!regular) {  // a folder or a device is no container
    ThrowStorageError(zt_errors::kCannotOpenFile, {path, "Not a regular file"});
  }
  return std::make_unique<FileDataStream>(std::move(file), writable);
}

// Returns the count the file layer reports, which may be less than count; only a reported failure
// throws.
std::size_t FileDataStream::ReadAt(int64_t position, void* buffer, std::size_t count) {
  std::size_t done = 0;
  std::error_code error;
  if (!file_.ReadAt(position, buffer, count, done, error)) ThrowStorageError(zt_errors::kReadError);
  return done;
}

void FileDataStream::WriteAt(int64_t position, const void* data, std::size_t count) {
  std::size_t done = 0;
  std::error_code error;
  // A read-only stream is refused before any system call is made; WriteGathered and SetSize test
  // writable_ the same way.
  if (!writable_ || !file_.WriteAt(position, data, count, done, error)) {
    ThrowStorageError(zt_errors::kWriteError);
  }
}

void FileDataStream::WriteGathered(int64_t position, std::span<const ByteRun> pieces) {
  std::error_code error;
  if (!writable_ || !file_.WriteGatheredAt(position, pieces, error)) {
    ThrowStorageError(zt_errors::kWriteError);
  }
}

int64_t FileDataStream::Size() {
  int64_t size = 0;
  std::error_code error;
  if (!file_.Size(size, error)) ThrowStorageError(zt_errors::kReadError);
  return size;
}

void FileDataStream::SetSize(int64_t size) {
  std::error_code error;
  if (!writable_ || !file_.SetSize(size, error)) ThrowStorageError(zt_errors::kWriteError);
}

std::unique_ptr<DataView> FileDataStream::ViewAll() {
  // A file that cannot be mapped is read instead.
  std::error_code unmapped;
  if (std::unique_ptr<TFileMapping> mapping = file_.MapAll(unmapped)) {
    return std::make_unique<MappedView>(std::move(mapping));
  }
  return DataStream::ViewAll();
}

void FileDataStream::Flush() {
  std::error_code error;
  if (!file_.Sync(error)) ThrowStorageError(zt_errors::kWriteError);
}

TemporaryFile CreateTemporaryFile(const std::string& folder, const std::string& prefix) {
  TemporaryFile result;
  std::error_code error;
  // CreateUniqueFile fills result.path, so the error names the path it tried; the new stream is
  // always writable.
  TFile file = CreateUniqueFile(folder, prefix, result.path, error);
  if (!file.IsOpen())
    ThrowStorageError(zt_errors::kCannotCreateFile, {result.path, error.message()});
  result.stream = std::make_unique<FileDataStream>(std::move(file), true);
  return result;
}

std::string ResolveLinkedFile(const std::string& path) {
  std::error_code error;
  // Any error from the link check, such as a missing file, yields the path unchanged. canonical
  // resolves every link along the way, and if it fails the path is returned as given.
  if (!std::filesystem::is_symlink(path, error)) return path;
  auto target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

std::string FolderOfFile(const std::string& path) {
  auto folder = std::filesystem::path(path).parent_path();
  // For example, "/data/a.db" gives "/data" and "a.db" gives ".", so even a bare name yields a
  // folder that can be flushed.
  return folder.empty() ? std::string(".") : folder.string();
}

// Best effort: a copy that keeps the mode it was made with is still whole.
void CopyFileMode(const std::string& model, FileDataStream& to) {
  (void)to.File().CopyModeFrom(model);
}

void RenameOver(const std::string& from, const std::string& to) {
  std::error_code error;
  if (!RenameFile(from, to, error))
    ThrowStorageError(zt_errors::kReplaceFailed, {to, error.message()});
}

void FlushFolderOf(const std::string& path) {
  std::error_code error;
  if (!SyncFolder(FolderOfFile(path), error))
    ThrowStorageError(zt_errors::kFolderFlushFailed, {path, error.message()});
}

void ReplaceFile(const std::string& from, const std::string& to) {
  // Order matters: a flush made before the rename would only make the old entry durable.
  RenameOver(from, to);
  FlushFolderOf(to);
}

void RemoveFileQuietly(const std::string& path) {
  std::error_code ignored;
  RemoveFile(path, ignored);
}

}  // namespace selvane
