#pragma once
// Helpers for the container tests: file listings, whole-file reads and writes, and raw
// little-endian access to container bytes written out independently of the code under test (the
// offsets are spelled out here on purpose, so that a wrong constant in the code does not hide
// itself).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_text.h"

namespace selvane::testing {

// Names of the files in `folder` that begin with `prefix`.
inline std::vector<std::string> FilesStartingWith(const std::string& folder,
                                                  const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return {text.begin(), text.end()};
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline struct stat StatOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

// Raw fields. Header: 996 attribute first block, 1000 attribute size, 1004 first FAT block,
// 1008 free-list head, 1012 root first block, 1016 root size, 1020 version.
inline int32_t RawI32(const std::vector<uint8_t>& bytes, std::size_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes.at(offset)) |
                              static_cast<uint32_t>(bytes.at(offset + 1)) << 8 |
                              static_cast<uint32_t>(bytes.at(offset + 2)) << 16 |
                              static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}
inline void SetRawI32(std::vector<uint8_t>& bytes, std::size_t offset, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void SetRawU16(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<uint8_t>(value);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// Byte offset of the FAT entry of data block `block`: FAT block k = 1 + 257k holds the entries
// of blocks FAT block + 1 .. FAT block + 256.
inline std::size_t FatEntryOffset(int32_t block) {
  int32_t k = (block - 1) / 257;
  int32_t i = (block - 1) % 257;  // 1..256
  return static_cast<std::size_t>(1 + 257 * k) * 1024 + static_cast<std::size_t>(i - 1) * 4;
}
inline int32_t RawNext(const std::vector<uint8_t>& bytes, int32_t block) {
  return RawI32(bytes, FatEntryOffset(block));
}
// The blocks of the chain from `first`, at most `limit` of them.
inline std::vector<int32_t> RawChain(const std::vector<uint8_t>& bytes, int32_t first,
                                     std::size_t limit = 100000) {
  std::vector<int32_t> chain;
  for (int32_t b = first; b != 0 && chain.size() < limit; b = RawNext(bytes, b)) chain.push_back(b);
  return chain;
}
inline std::size_t RawFreeCount(const std::vector<uint8_t>& bytes) {
  return RawChain(bytes, RawI32(bytes, 1008)).size();
}

// One raw folder entry and where it starts in the folder's bytes.
struct RawEntry {
  std::string name;
  int32_t flags;
  int32_t first_block;
  int32_t size;
  std::size_t offset;  // of the name length, within the folder's bytes
};
// The entries of a folder whose bytes lie in one block (enough for the tests' small folders).
inline std::vector<RawEntry> RawEntriesInBlock(const std::vector<uint8_t>& bytes, int32_t block) {
  std::vector<RawEntry> entries;
  std::size_t base = static_cast<std::size_t>(block) * 1024;
  std::size_t p = 0;
  for (;;) {
    uint16_t length = static_cast<uint16_t>(bytes.at(base + p) | bytes.at(base + p + 1) << 8);
    if (length == 0) break;
    RawEntry e;
    e.offset = p;
    e.name.assign(reinterpret_cast<const char*>(&bytes.at(base + p + 2)), length);
    std::size_t q = base + p + 2 + length;
    e.flags = RawI32(bytes, q);
    e.first_block = RawI32(bytes, q + 4);
    e.size = RawI32(bytes, q + 8);
    entries.push_back(e);
    p += 2 + length + 12;
  }
  return entries;
}

}  // namespace selvane::testing
