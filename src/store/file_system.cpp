#include "store/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "store/structured_storage_errors.h"

namespace selvane {

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

class MappedView final : public DataView {
 public:
  MappedView(void* address, std::size_t length) : address_(address), length_(length) {}
  ~MappedView() override { ::munmap(address_, length_); }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  std::span<const uint8_t> Bytes() const override {
    return {static_cast<const uint8_t*>(address_), length_};
  }

 private:
  void* address_;
  std::size_t length_;
};

}  // namespace

std::unique_ptr<FileDataStream> FileDataStream::Open(const std::string& path, bool writable,
                                                     bool create) {
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowStorageError(zt_errors::kCannotOpenFile, {path, ErrorText(errno)});
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    ThrowStorageError(zt_errors::kCannotOpenFile, {path, ErrorText(error)});
  }
  if (!S_ISREG(info.st_mode)) {  // a folder or a device is no container
    ::close(fd);
    ThrowStorageError(zt_errors::kCannotOpenFile, {path, "Not a regular file"});
  }
  return std::make_unique<FileDataStream>(fd, writable);
}

std::unique_ptr<FileDataStream> FileDataStream::TryOpenForReading(const std::string& path) {
  try {
    return Open(path, false, false);
  } catch (const EZtStructuredStorage&) {
    return nullptr;
  }
}

FileDataStream::~FileDataStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileDataStream::ReadAt(int64_t position, void* buffer, std::size_t count) {
  if (position < 0) ThrowStorageError(zt_errors::kReadError);
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowStorageError(zt_errors::kReadError);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void FileDataStream::WriteAt(int64_t position, const void* data, std::size_t count) {
  if (!writable_ || position < 0) ThrowStorageError(zt_errors::kWriteError);
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowStorageError(zt_errors::kWriteError);
    }
    if (n == 0) ThrowStorageError(zt_errors::kWriteError);
    done += static_cast<std::size_t>(n);
  }
}

void FileDataStream::WriteGathered(int64_t position, std::span<const ByteRun> pieces) {
  if (!writable_ || position < 0) ThrowStorageError(zt_errors::kWriteError);
  constexpr std::size_t kMaxPieces = 1024;  // IOV_MAX on Linux
  std::vector<iovec> vectors;
  vectors.reserve(std::min(pieces.size(), kMaxPieces));
  std::size_t next = 0;  // first piece not yet written
  std::size_t skip = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    vectors.clear();
    for (std::size_t i = next; i < pieces.size() && vectors.size() < kMaxPieces; ++i) {
      std::size_t offset = i == next ? skip : 0;
      vectors.push_back({const_cast<uint8_t*>(pieces[i].data) + offset, pieces[i].size - offset});
    }
    ssize_t n = ::pwritev(fd_, vectors.data(), static_cast<int>(vectors.size()),
                          static_cast<off_t>(position));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowStorageError(zt_errors::kWriteError);
    }
    if (n == 0) ThrowStorageError(zt_errors::kWriteError);
    position += n;
    // Step over what was written, possibly ending inside a piece.
    auto written = static_cast<std::size_t>(n);
    while (written > 0) {
      std::size_t left = pieces[next].size - skip;
      if (written < left) {
        skip += written;
        break;
      }
      written -= left;
      ++next;
      skip = 0;
    }
    while (next < pieces.size() && pieces[next].size == 0) ++next;
  }
}

int64_t FileDataStream::Size() {
  struct stat info;
  if (::fstat(fd_, &info) != 0) ThrowStorageError(zt_errors::kReadError);
  return static_cast<int64_t>(info.st_size);
}

void FileDataStream::SetSize(int64_t size) {
  if (!writable_ || size < 0) ThrowStorageError(zt_errors::kWriteError);
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) ThrowStorageError(zt_errors::kWriteError);
}

std::unique_ptr<DataView> FileDataStream::ViewAll() {
  auto length = static_cast<std::size_t>(Size());
  if (length > 0) {
    // Populated at once: the pages are mostly in the page cache already.
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (address != MAP_FAILED) return std::make_unique<MappedView>(address, length);
  }
  return DataStream::ViewAll();
}

void FileDataStream::Flush() {
  if (::fsync(fd_) != 0) ThrowStorageError(zt_errors::kWriteError);
}

TemporaryFile CreateTemporaryFile(const std::string& folder, const std::string& prefix) {
  std::string pattern = (std::filesystem::path(folder) / (prefix + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) ThrowStorageError(zt_errors::kCannotCreateFile, {pattern, ErrorText(errno)});
  TemporaryFile result;
  result.path = name.data();
  result.stream = std::make_unique<FileDataStream>(fd, true);
  return result;
}

std::string ResolveLinkedFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  auto target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

std::string FolderOfFile(const std::string& path) {
  auto folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

void CopyFileMode(const std::string& model, FileDataStream& to) {
  struct stat info;
  if (::stat(model.c_str(), &info) != 0) return;
  // Both are best effort: an unprivileged process cannot give a file away, and the copy then
  // keeps the owner it was created with.
  if (::fchown(to.Descriptor(), info.st_uid, info.st_gid) != 0) {
    // Ignored on purpose.
  }
  if (::fchmod(to.Descriptor(), info.st_mode & 07777) != 0) {
    // Ignored on purpose.
  }
}

void ReplaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    ThrowStorageError(zt_errors::kReplaceFailed, {to, ErrorText(errno)});
  }
  // The rename itself is durable only once the folder is flushed.
  int folder = ::open(FolderOfFile(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void RemoveFileQuietly(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace selvane
