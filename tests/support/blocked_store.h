#pragma once
// Ways to make the saves of a data folder fail, for tests of what a failed save leaves.
// BlockedStore works everywhere: while it lives, a folder stands where the store file was (the
// file waits aside), so no backup, read or replacement of the store can succeed. SmallTmpfs
// mounts a real file system of a few pages, which can fill up or be made read-only; mounting
// needs the right to, and tests skip when it is not there. Use from one thread.

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace selvane::testing {

class BlockedStore {
 public:
  explicit BlockedStore(std::string storePath) : path_(std::move(storePath)) {
    std::filesystem::rename(path_, Aside());
    std::filesystem::create_directory(path_);
  }
  ~BlockedStore() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::rename(Aside(), path_, ignored);
  }
  BlockedStore(const BlockedStore&) = delete;
  BlockedStore& operator=(const BlockedStore&) = delete;

 private:
  std::string Aside() const { return path_ + ".aside"; }
  std::string path_;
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
