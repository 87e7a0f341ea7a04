/*
 * Wraps POSIX file calls in the library's error-code convention: each fallible call either stores
 * errno (or a chosen code) in `error` and returns false through Fail, or clears `error` and
 * returns true through Succeed. Calls that a signal can interrupt are repeated by Retrying. Many
 * operations first ask file_fault::Strike, and the path-naming ones also StrikePath, so a test can
 * fail or crash them before any system call is made. TFile owns one descriptor, with -1 meaning
 * closed. Its reads and writes loop until the whole count has moved. The free functions build on
 * OpenFile, RemoveFile and RenameFile.
 */
#include "platform/file.h"

#include "platform/file_fault.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace selvane {
namespace {

// The default argument is evaluated at the call, so it captures errno right after the failing
// system call. Always returning false lets callers write `return Fail(error)`.
bool Fail(std::error_code& error, int code = errno) {
  error.assign(code, std::system_category());
  return false;
}

bool Succeed(std::error_code& error) {
  error.clear();
  return true;
}

// Runs `call` again while it is interrupted by a signal.
template <typename Call>
auto Retrying(Call call) {
  decltype(call()) result;
  // Repeats only on a negative result with EINTR. Any other result, including a failure with
  // another errno, comes back as it is, with errno left for Fail to read.
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

int OpenFlags(const FileOpening& how) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (how.access) {
    case FileOpening::Access::kRead:
      flags |= O_RDONLY;
      break;
    case FileOpening::Access::kWrite:
      flags |= O_WRONLY;
      break;
    case FileOpening::Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  // No O_TRUNC is ever added, so an existing file opened for writing keeps its content beyond what
  // is written.
  if (how.create) flags |= O_CREAT;
  // `exclusive` without `create` is ignored, since O_EXCL means nothing without O_CREAT.
  if (how.create && how.exclusive) flags |= O_EXCL;
  if (how.noFollow) flags |= O_NOFOLLOW;
  return flags;
}

}  // namespace

// `address_` came from mmap in MapAll; the const_cast only restores the pointer type munmap takes,
// and its result is ignored.
TFileMapping::~TFileMapping() { ::munmap(const_cast<void*>(address_), length_); }

TFile& TFile::operator=(TFile&& other) noexcept {
  // Without this check, moving an object onto itself would close its descriptor and then keep the
  // closed number.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.Release();
  }
  return *this;
}

TFile::~TFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int TFile::Release() {
  const int descriptor = descriptor_;
  // Marking the object closed keeps the destructor and IsOpen from touching the descriptor now
  // owned by the caller.
  descriptor_ = -1;
  return descriptor;
}

// On an already closed TFile this calls close(-1), which fails with EBADF and is reported.
bool TFile::Close(std::error_code& error) {
  // The descriptor is gone whatever close answers; retrying could close another file's.
  if (::close(Release()) != 0) return Fail(error);
  return Succeed(error);
}

bool TFile::ReadAt(int64_t position, void* buffer, std::size_t count, std::size_t& done,
                   std::error_code& error) const {
  auto* out = static_cast<char*>(buffer);
  done = 0;
  if (file_fault::Strike(error)) return false;
  if (position < 0) return Fail(error, EINVAL);
  // pread may return fewer bytes than asked, so each turn reads at position + done into out +
  // done. A zero return is end of file: the call still succeeds with `done` short. Example: a
  // 10-byte file, position 6, count 8 gives 4 bytes, then 0, so done is 4 and the result is true.
  while (done < count) {
    const ssize_t n = Retrying([&] {
      return ::pread(descriptor_, out + done, count - done, static_cast<off_t>(position + done));
    });
    if (n < 0) return Fail(error);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return Succeed(error);
}

bool TFile::WriteAt(int64_t position, const void* data, std::size_t count, std::size_t& done,
                    std::error_code& error) {
  const auto* in = static_cast<const char*>(data);
  done = 0;
  if (file_fault::Strike(error)) return false;
  if (position < 0) return Fail(error, EINVAL);
  while (done < count) {
    const ssize_t n = Retrying([&] {
      return ::pwrite(descriptor_, in + done, count - done, static_cast<off_t>(position + done));
    });
    if (n < 0) return Fail(error);
    // A zero-byte write makes no progress, and without this the loop would never end.
    if (n == 0) return Fail(error, ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return Succeed(error);
}

bool TFile::WriteGatheredAt(int64_t position, std::span<const ByteRun> pieces,
                            std::error_code& error) {
  if (file_fault::Strike(error)) return false;
  if (position < 0) return Fail(error, EINVAL);
  constexpr std::size_t kMaxPieces = 1024;  // the most one call takes on Linux
  std::vector<iovec> vectors;
  vectors.reserve(std::min(pieces.size(), kMaxPieces));
  std::size_t next = 0;  // first piece not yet written
  std::size_t skip = 0;  // bytes of pieces[next] already written
  while (next < pieces.size() && pieces[next].size == 0) ++next;
  // Empty pieces are skipped before each round, so a round never asks to write zero bytes in
  // total. Such a pwritev would return 0 and be taken for ENOSPC. An empty span succeeds without a
  // system call.
  while (next < pieces.size()) {
    vectors.clear();
    // Builds at most kMaxPieces vectors from `next` on; only the first is offset by `skip`.
    for (std::size_t i = next; i < pieces.size() && vectors.size() < kMaxPieces; ++i) {
      const std::size_t offset = i == next ? skip : 0;
      // iovec holds a non-const pointer, but pwritev only reads through it.
      vectors.push_back({const_cast<uint8_t*>(pieces[i].data) + offset, pieces[i].size - offset});
    }
    const ssize_t n = Retrying([&] {
      return ::pwritev(descriptor_, vectors.data(), static_cast<int>(vectors.size()),
                       static_cast<off_t>(position));
    });
    if (n < 0) return Fail(error);
    if (n == 0) return Fail(error, ENOSPC);
    position += n;
    // Step over what was written, possibly ending inside a piece.
    auto written = static_cast<std::size_t>(n);
    // Example: pieces of 4 and 6 bytes, and pwritev returns 7. Then left is 4 and written becomes
    // 3, with next at 1 and skip at 0. Now 3 < 6, so skip becomes 3, and the next round writes the
    // last 3 bytes of pieces[1] at position + 7.
    while (written > 0) {
      const std::size_t left = pieces[next].size - skip;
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
  return Succeed(error);
}

bool TFile::Size(int64_t& size, std::error_code& error) const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return Fail(error);
  size = static_cast<int64_t>(info.st_size);
  return Succeed(error);
}

bool TFile::IsRegularFile(bool& regular, std::error_code& error) const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return Fail(error);
  regular = S_ISREG(info.st_mode);
  return Succeed(error);
}

bool TFile::SetSize(int64_t size, std::error_code& error) {
  if (file_fault::Strike(error)) return false;
  // ftruncate takes an off_t, so a negative size is refused here as EINVAL.
  if (size < 0) return Fail(error, EINVAL);
  if (Retrying([&] { return ::ftruncate(descriptor_, static_cast<off_t>(size)); }) != 0) {
    return Fail(error);
  }
  return Succeed(error);
}

bool TFile::Sync(std::error_code& error) {
  if (file_fault::Strike(error)) return false;
  if (::fsync(descriptor_) != 0) return Fail(error);
  return Succeed(error);
}

bool TFile::SyncData(std::error_code& error) {
  if (file_fault::Strike(error)) return false;
  if (::fdatasync(descriptor_) != 0) return Fail(error);
  return Succeed(error);
}

bool TFile::TryLockExclusive(bool& held, std::error_code& error) {
  held = false;
  // LOCK_NB makes flock answer EWOULDBLOCK at once instead of waiting. That case alone sets
  // `held`; any other errno is a failure with `held` false.
  if (Retrying([&] { return ::flock(descriptor_, LOCK_EX | LOCK_NB); }) == 0) {
    return Succeed(error);
  }
  if (errno != EWOULDBLOCK) return Fail(error);
  held = true;
  error.clear();
  return false;
}

bool TFile::IsNamed(const std::string& path) const {
  struct stat opened {};
  struct stat named {};
  // Compares device and inode of the open file with whatever `path` names now. A failed stat, for
  // example after removal, gives false.
  return ::fstat(descriptor_, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::error_code TFile::CopyModeFrom(const std::string& model) {
  std::error_code error;
  struct stat info {};
  if (::stat(model.c_str(), &info) != 0) {
    Fail(error);
    return error;
  }
  // An unprivileged process cannot give a file away (EPERM); the file then keeps the owner it
  // was made with, and the permission bits are still copied.
  if (::fchown(descriptor_, info.st_uid, info.st_gid) != 0 && errno != EPERM) Fail(error);
  // The `!error` test keeps an earlier fchown failure as the one returned. Masking with 07777
  // keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  if (::fchmod(descriptor_, info.st_mode & 07777) != 0 && !error) Fail(error);
  return error;
}

std::unique_ptr<TFileMapping> TFile::MapAll(std::error_code& error) const {
  int64_t size = 0;
  // An empty file returns nullptr with `error` already cleared by Size, before mmap could be asked
  // for zero bytes.
  if (!Size(size, error) || size <= 0) return nullptr;
  const auto length = static_cast<std::size_t>(size);
  // Populated at once: the pages are mostly in the page cache already.
  void* address = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, descriptor_, 0);
  if (address == MAP_FAILED) {
    Fail(error);
    return nullptr;
  }
  // The mapping stays valid after this TFile is closed; only munmap in ~TFileMapping ends it.
  return std::make_unique<TFileMapping>(address, length);
}

TFile OpenFile(const std::string& path, const FileOpening& how, std::error_code& error) {
  // Because of `||`, StrikePath is consulted only when Strike did not strike. `how.permissions`
  // matters only when O_CREAT creates the file.
  if (file_fault::Strike(error) ||
      file_fault::StrikePath(file_fault::Operation::kOpen, path, error)) {
    return TFile();
  }
  const int descriptor =
      Retrying([&] { return ::open(path.c_str(), OpenFlags(how), how.permissions); });
  if (descriptor < 0) {
    Fail(error);
    return TFile();
  }
  error.clear();
  return TFile(descriptor);
}

bool ReadFileStart(const std::string& path, std::size_t limit, std::string& bytes,
                   std::error_code& error) {
  bytes.clear();
  const TFile file = OpenFile(path, FileOpening{}, error);
  if (!file.IsOpen()) return false;
  constexpr std::size_t kChunk = 64 * 1024;
  // The string grows by at most 64 KiB per turn, the read fills the new tail, and the string is
  // trimmed to what arrived. Example: limit 100000 and a 70000-byte file. The first turn reads
  // 65536 bytes and the second 4464. The third reads 0, trims back to 70000 and stops. On a
  // failure, the bytes read before it stay.
  while (bytes.size() < limit) {
    const std::size_t at = bytes.size();
    bytes.resize(at + std::min(kChunk, limit - at));
    std::size_t done = 0;
    if (!file.ReadAt(static_cast<int64_t>(at), bytes.data() + at, bytes.size() - at, done, error)) {
      bytes.resize(at);
      return false;
    }
    bytes.resize(at + done);
    if (done == 0) break;
  }
  return true;
}

bool ReplaceFileText(const std::string& path, std::string_view text, mode_t permissions,
                     std::error_code& error) {
  const std::string written = path + ".new";
  FileOpening how;
  how.access = FileOpening::Access::kWrite;
  how.create = true;
  how.noFollow = true;
  how.permissions = permissions;
  std::error_code ignored;
  // A leftover `.new` file would otherwise be reopened without truncation and keep stale bytes
  // past `text`.
  RemoveFile(written, ignored);
  TFile file = OpenFile(written, how, error);
  std::size_t done = 0;
  // Closing before the rename surfaces a delayed write error before the file takes the place of
  // `path`.
  if (file.IsOpen() && file.WriteAt(0, text.data(), text.size(), done, error) &&
      file.Close(error)) {
    // The mode given at creation is reduced by the umask; chmod sets exactly `permissions`.
    if (::chmod(written.c_str(), permissions) != 0) {
      error.assign(errno, std::system_category());
    } else if (RenameFile(written, path, error)) {
      return true;
    }
  }
  // Any failure removes the side file; `error` keeps the first cause, and cleanup errors go to
  // `ignored`.
  RemoveFile(written, ignored);
  return false;
}

TFile CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path,
                       std::error_code& error) {
  if (file_fault::Strike(error)) return TFile();
  const std::string pattern = (std::filesystem::path(folder) / (prefix + "XXXXXX")).string();
  // mkostemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    Fail(error);
    // On failure `path` gets the pattern, so a caller can still name where creation was tried.
    path = pattern;
    return TFile();
  }
  error.clear();
  path = name.data();
  return TFile(descriptor);
}

bool RenameFile(const std::string& from, const std::string& to, std::error_code& error) {
  if (file_fault::Strike(error) ||
      file_fault::StrikePath(file_fault::Operation::kRename, to, error)) {
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(error);
  return Succeed(error);
}

bool LinkFile(const std::string& target, const std::string& link, std::error_code& error) {
  if (file_fault::Strike(error)) return false;
  if (::link(target.c_str(), link.c_str()) != 0) return Fail(error);
  return Succeed(error);
}

bool RemoveFile(const std::string& path, std::error_code& error) {
  if (file_fault::Strike(error)) return false;
  // ENOENT counts as success, so removing twice is no failure.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(error);
  return Succeed(error);
}

bool IsOpenToOthers(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

bool IsExecutableFile(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool SyncFolder(const std::string& folder, std::error_code& error) {
  if (file_fault::Strike(error)) return false;
  // O_DIRECTORY makes the open fail when `folder` is not a folder. Sync strikes again, so one
  // SyncFolder counts as two operations, and the temporary TFile closes the descriptor with its
  // close result unseen.
  const int descriptor =
      Retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor < 0) return Fail(error);
  return TFile(descriptor).Sync(error);
}

}  // namespace selvane
