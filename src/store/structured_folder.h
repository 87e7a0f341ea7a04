#pragma once
// TZtStructuredFolder: a folder object, a TZtStructuredFile whose bytes are its entry list
// (TZtStructuredFolderEntry records, then a u16 0), with the entries held in memory and an
// access count. After a change to the entries the list is written again: the whole of it from
// position 0 (the object truncated to it), or, for an added entry or new fields of one entry,
// only the bytes that changed. TZtStructuredFolderCache owns the open folders other than
// the root, keyed by (parent folder, name without case), so that each is open at most once; a
// folder stays in it, parsed, until it is deleted or the container closes.
// ParseFolderEntries and EncodeFolderEntries are the one reader and writer of folder bytes.
// One user at a time, like the container.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/structured_file.h"

namespace selvane {

struct TZtStructuredFolderEntry {
  std::string name;
  int32_t flags = 0;
  int32_t first_block = 0;
  int32_t size = 0;

  bool IsFolder() const;
  bool IsAttributes() const;
  // An ordinary entry is a file or a folder, not an attribute file.
  bool IsOrdinary() const { return !IsAttributes(); }
};

// Reads a folder's entries from its `bytes` (exactly its size). Refuses, with kFolderMalformed
// naming the folder by `path()`, entries or the closing 0 that run past the size, unknown flags,
// negative sizes, names holding "/" or "\", two ordinary (or two attribute) entries of one name,
// and first blocks for which `is_block` is false. Bytes after the closing 0 are ignored.
std::vector<TZtStructuredFolderEntry> ParseFolderEntries(
    std::span<const uint8_t> bytes, const std::function<std::string()>& path,
    const std::function<bool(int32_t)>& is_block);
// The bytes of an entry list, closing u16 0 included.
std::vector<uint8_t> EncodeFolderEntries(const std::vector<TZtStructuredFolderEntry>& entries);

class TZtStructuredFolder : public TZtStructuredFile {
 public:
  // "*parent" (nullptr for the root) must outlive this folder; the container keeps it open.
  TZtStructuredFolder(TZtStructuredFAT* fat, TZtStructuredStream* stream, std::string name,
                      int32_t first_block, int32_t size, TZtStructuredFolder* parent);

  // Reads and parses the entry list (see ParseFolderEntries).
  void LoadEntries();
  // Writes the entry list from position 0 and truncates the object to it.
  void Rewrite();
  // After AddEntry on a folder that was written: writes the new last entry and the closing 0.
  // REQUIRES: the folder has an entry.
  void WriteLastEntry();
  // After a change to the flags, first block or size of `entry` (one of Entries()) of a folder
  // that was written: writes those fields.
  void WriteEntryFields(const TZtStructuredFolderEntry& entry);

  const std::vector<TZtStructuredFolderEntry>& Entries() const { return entries_; }
  std::vector<TZtStructuredFolderEntry>& MutableEntries();
  // The ordinary (or, with `attributes`, the attribute-file) entry named `name` regardless of
  // case; nullptr when there is none. An empty name raises kEmptyEntryName. Found through an
  // index of the names, so that a folder of many entries is searched in constant time; change
  // a name only with SetEntryName.
  TZtStructuredFolderEntry* Find(std::string_view name, bool attributes);
  // Appends `entry`; raises kFolderInsertion when an entry of that name and kind exists.
  void AddEntry(TZtStructuredFolderEntry entry);
  // Removes the entry of that name and kind; false when there was none.
  bool RemoveEntry(std::string_view name, bool attributes);
  // Renames an entry of this folder (one that Find returned).
  void SetEntryName(TZtStructuredFolderEntry& entry, std::string name);

  TZtStructuredFolder* Parent() const { return parent_; }
  void SetParent(TZtStructuredFolder* parent) { parent_ = parent; }
  void SetName(std::string name);
  // "/" for the root, "/a/b" below it.
  std::string Path() const;

  int32_t AccessCount() const { return access_count_; }
  void IncrementAccess() { ++access_count_; }
  // Raises kAccessCountBelowZero when the count is already 0.
  void DecrementAccess();

 private:
  // The index of entries_ by kind (ordinary, attribute file) and folded name.
  std::unordered_map<std::string, std::size_t>& PositionsOf(bool attributes);
  void IndexEntries();
  // Where the entry at `index` is stored: the sizes of the entries before it.
  int64_t EntryOffset(std::size_t index) const;

  std::vector<TZtStructuredFolderEntry> entries_;
  std::unordered_map<std::string, std::size_t> positions_[2];
  // Whether positions_ matches entries_; rebuilt at the next Find when not.
  bool indexed_ = false;
  TZtStructuredFolder* parent_;
  int32_t access_count_ = 0;
};

class TZtStructuredFolderCache {
 public:
  TZtStructuredFolderCache() = default;
  TZtStructuredFolderCache(const TZtStructuredFolderCache&) = delete;
  TZtStructuredFolderCache& operator=(const TZtStructuredFolderCache&) = delete;

  TZtStructuredFolder* Find(const TZtStructuredFolder* parent, std::string_view name) const;
  // Takes `folder` in under (its parent, its name); kFolderAlreadyCached when taken.
  TZtStructuredFolder* Insert(std::unique_ptr<TZtStructuredFolder> folder);
  // Gives `folder` back out; kFolderNotCached when it is not held.
  std::unique_ptr<TZtStructuredFolder> Remove(const TZtStructuredFolder* folder);
  // Files `folder` under a new parent and name (after a move).
  void Rekey(TZtStructuredFolder* folder, TZtStructuredFolder* parent, std::string name);
  std::size_t Count() const { return folders_.size(); }
  void Clear() { folders_.clear(); }

 private:
  using Key = std::pair<const TZtStructuredFolder*, std::string>;
  static Key KeyOf(const TZtStructuredFolder* parent, std::string_view name);
  std::map<Key, std::unique_ptr<TZtStructuredFolder>> folders_;
};

}  // namespace selvane
