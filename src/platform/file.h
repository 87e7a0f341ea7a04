#pragma once
// The result rule of the platform library (every header in src/platform/ follows it): no
// function throws, and a call that can fail says why as a std::error_code, in one of two shapes.
// A call with a result of its own takes an out-parameter `std::error_code& error` beside it: a
// bool that is false, a pointer or TFile that is null or closed, or an empty value, says that it
// failed (a result struct carries its `error` member instead). A call with no other result
// returns a [[nodiscard]] std::error_code, empty on success. System errors are errno values of
// std::system_category(); a timeout is std::errc::timed_out; causes of the library's own have a
// category of their own (LockError). A caller that goes on after a failure says so where it
// calls. Questions whose callers need only the answer (is the file still named so, is it open
// to others, this computer's name, the data folder, a shortcut's values, whether a run still
// writes) give false or an empty value when the system does not answer, and say so.
//
// Files on disk as the store, its journal, its backups and the log files use them: an owned
// descriptor (TFile) with positional reads and writes, sizes, flushes, locks and read-only
// mappings, and the folder operations beside it (unique new files, rename, link, remove, flushing
// a folder's entries). A short write that makes no progress is the error ENOSPC.
// A TFile is used by one thread at a time; the free functions may be called from any thread.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace selvane {

// A run of bytes to write, one piece of a gathered write.
struct ByteRun {
  const uint8_t* data;
  std::size_t size;
};

// How OpenFile opens a file. Every file is closed on exec and never becomes a controlling
// terminal. Intentionally copyable.
struct FileOpening {
  enum class Access { kRead, kWrite, kReadWrite };
  Access access = Access::kRead;
  bool create = false;        // make the file when it is missing (never truncating one that exists)
  bool exclusive = false;     // with `create`: fail when the file exists
  bool noFollow = false;      // fail when the name is a symbolic link
  mode_t permissions = 0666;  // of a created file, less the umask
};

// The bytes of a whole file mapped read-only; unmapped when this object goes.
class TFileMapping {
 public:
  TFileMapping(const void* address, std::size_t length) : address_(address), length_(length) {}
  ~TFileMapping();
  TFileMapping(const TFileMapping&) = delete;
  TFileMapping& operator=(const TFileMapping&) = delete;

  std::span<const uint8_t> Bytes() const {
    return {static_cast<const uint8_t*>(address_), length_};
  }

 private:
  const void* address_;
  std::size_t length_;
};

// An open file descriptor, owned: closing it (or destroying the object) releases any lock taken
// through it. Move-only.
class TFile {
 public:
  TFile() = default;
  explicit TFile(int descriptor) : descriptor_(descriptor) {}
  TFile(TFile&& other) noexcept : descriptor_(other.Release()) {}
  TFile& operator=(TFile&& other) noexcept;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  ~TFile();

  bool IsOpen() const { return descriptor_ >= 0; }
  // The descriptor, still owned by this object; -1 when closed.
  int Get() const { return descriptor_; }
  // Gives up ownership: the caller closes the returned descriptor.
  int Release();
  // Closes the file, reporting what close reports (a delayed write error, for example).
  bool Close(std::error_code& error);

  // Reads up to `count` bytes at `position`; `done` is how many there were (fewer only at the
  // end of the file).
  bool ReadAt(int64_t position, void* buffer, std::size_t count, std::size_t& done,
              std::error_code& error) const;
  // Writes all `count` bytes at `position`; `done` is how many were written before a failure.
  bool WriteAt(int64_t position, const void* data, std::size_t count, std::size_t& done,
               std::error_code& error);
  // Writes `pieces` one after the other from `position` on, in as few system calls as it can.
  bool WriteGatheredAt(int64_t position, std::span<const ByteRun> pieces, std::error_code& error);

  bool Size(int64_t& size, std::error_code& error) const;
  bool IsRegularFile(bool& regular, std::error_code& error) const;
  // Cuts the file to `size` bytes or extends it with zero bytes.
  bool SetSize(int64_t size, std::error_code& error);
  // Makes the contents and every attribute durable (fsync).
  bool Sync(std::error_code& error);
  // Makes the contents durable, and only the attributes needed to read them back (fdatasync).
  bool SyncData(std::error_code& error);
  // Takes an exclusive advisory lock (flock) without waiting. When another open file holds it,
  // `held` is true and so is the result's failure; `error` is then empty.
  bool TryLockExclusive(bool& held, std::error_code& error);
  // True when the file is still the one that `path` names (not renamed or removed meanwhile).
  bool IsNamed(const std::string& path) const;
  // Gives this file the permission bits and, where allowed, the owner and group of the file at
  // `model`. An owner this process may not give is no failure: the file keeps its own.
  [[nodiscard]] std::error_code CopyModeFrom(const std::string& model);
  // The whole file mapped read-only; nullptr when it is empty (`error` empty) or cannot be
  // mapped (`error` says why).
  std::unique_ptr<TFileMapping> MapAll(std::error_code& error) const;

 private:
  int descriptor_ = -1;
};

// Opens `path` as `how` says; a closed TFile when it fails.
TFile OpenFile(const std::string& path, const FileOpening& how, std::error_code& error);

// Up to `limit` bytes from the start of the file at `path` (the whole of a shorter file) into
// `bytes`; false with the system's error when it cannot be opened or read.
bool ReadFileStart(const std::string& path, std::size_t limit, std::string& bytes,
                   std::error_code& error);

// Writes `text` as the whole content of the file at `path`, with exactly `permissions`: written
// aside and renamed over it, so that a reader sees the old content or the new one.
bool ReplaceFileText(const std::string& path, std::string_view text, mode_t permissions,
                     std::error_code& error);

// Creates a new empty file, open for reading and writing, in `folder` with a unique name that
// begins with `prefix`; its path goes to `path`. A closed TFile when it fails.
TFile CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path,
                       std::error_code& error);

// Renames `from` over `to` in one step.
bool RenameFile(const std::string& from, const std::string& to, std::error_code& error);
// Makes `link` a second name of the file `target`.
bool LinkFile(const std::string& target, const std::string& link, std::error_code& error);
// Removes the name `path`; a name that is missing already is no failure.
bool RemoveFile(const std::string& path, std::error_code& error);
// True when `path` names a file or folder that users other than its owner may read or write.
bool IsOpenToOthers(const std::string& path);
// True when this process may run the file at `path`.
bool IsExecutableFile(const std::string& path);
// Makes the entries of `folder` (names made, renamed or removed) durable.
bool SyncFolder(const std::string& folder, std::error_code& error);

}  // namespace selvane
