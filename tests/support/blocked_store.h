#pragma once
// Ways to make saves fail, for tests of what a failed save leaves. FileSizeCap works everywhere:
// capped at the size the journal has, neither the journal nor a new store file (nor the event
// log) can grow, as on a full disk. SmallTmpfs
// mounts a real file system of a few pages, which can fill up or be made read-only; mounting
// needs the right to, and tests skip when it is not there. Use from one thread.

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

#include <filesystem>
#include <string>

namespace selvane::testing {

class FileSizeCap {
 public:
  // While it lives, no file of this process may grow past `bytes`: such a write fails (EFBIG).
  explicit FileSizeCap(uint64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = old_;
    cap.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

class SmallTmpfs {
 public:
  // Mounts a tmpfs of `bytes` on `folder` (which must exist); Mounted() tells whether it could.
  SmallTmpfs(const std::string& folder, std::size_t bytes) : folder_(folder) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  // Makes room: the file system takes `bytes` from now on.
  bool Resize(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }
  bool SetReadOnly(bool readOnly) {
    const unsigned long flags =
        MS_REMOUNT | (readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL);
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, nullptr) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace selvane::testing
