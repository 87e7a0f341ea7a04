#pragma once
// TZtStructuredFolder: a folder object, a TZtStructuredFile whose bytes are its entry list
// (TZtStructuredFolderEntry records, then a u16 0), with the entries held in memory, an index
// of them by name without case, an access count and a dirty mark. The container marks a folder
// dirty when it changes the entries and writes the whole list (Rewrite) from position 0 later,
// truncating the object to it. TZtStructuredFolderCache owns the loaded folders other than the
// root, keyed by (parent folder, name without case), so that each is loaded at most once.
// ParseFolderEntries and EncodeFolderEntries are the one reader and writer of folder bytes.
// One user at a time, like the container.

#include <cstddef>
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
#include "store/zt_names.h"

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
  // Writes the entry list from position 0, truncates the object to it and clears the dirty mark.
  void Rewrite();
  // Whether the entries changed since they were last written (see MarkDirty).
  bool IsDirty() const { return dirty_; }
  void MarkDirty() { dirty_ = true; }

  const std::vector<TZtStructuredFolderEntry>& Entries() const { return entries_; }
  // The ordinary (or, with `attributes`, the attribute-file) entry named `name` regardless of
  // case; nullptr when there is none. An empty name raises kEmptyEntryName. Pointers into the
  // entries last until the next change of the entries.
  TZtStructuredFolderEntry* Find(std::string_view name, bool attributes);
  // Appends `entry`; raises kFolderInsertion when an entry of that name and kind exists.
  void AddEntry(TZtStructuredFolderEntry entry);
  // Removes the entry of that name and kind; false when there was none.
  bool RemoveEntry(std::string_view name, bool attributes);
  // Renames the entry of that name and kind in place, keeping its position; false when there
  // was none. The caller makes sure that no other entry of that kind has the new name.
  bool RenameEntry(std::string_view name, bool attributes, const std::string& new_name);
  void ClearEntries();

  TZtStructuredFolder* Parent() const { return parent_; }
  // After a move: the folder's new parent and name.
  void SetParent(TZtStructuredFolder* parent) { parent_ = parent; }
  void SetName(std::string name) { RenameObject(std::move(name)); }
  // "/" for the root, "/a/b" below it.
  std::string Path() const;

  int32_t AccessCount() const { return access_count_; }
  void IncrementAccess() { ++access_count_; }
  // Raises kAccessCountBelowZero when the count is already 0.
  void DecrementAccess();

 private:
  // Hash of the entry name (without case) -> the entry's id; the names themselves are only in
  // entries_, so a large folder does not hold them twice. Ids grow in entry order (entries are
  // only appended), so ids_ stays sorted and an entry's position is found by binary search
  // however many entries before it were removed.
  using NameIndex = std::unordered_multimap<std::size_t, uint64_t>;
  struct Located {
    NameIndex::const_iterator at;  // the index entry
    std::ptrdiff_t position;       // -1 when there is none
  };

  // The entry of `name` in the index and in entries_; an empty name raises kEmptyEntryName.
  Located Locate(std::string_view name, bool attributes) const;
  std::ptrdiff_t PositionOf(std::string_view name, bool attributes) const {
    return Locate(name, attributes).position;
  }
  // Files `entry` under its name in the index; returns its id.
  uint64_t IndexEntry(const TZtStructuredFolderEntry& entry);
  void Append(TZtStructuredFolderEntry entry);

  std::vector<TZtStructuredFolderEntry> entries_;
  std::vector<uint64_t> ids_;  // one per entry, ascending
  uint64_t next_id_ = 0;
  NameIndex ordinary_index_;
  NameIndex attribute_index_;
  TZtStructuredFolder* parent_;
  int32_t access_count_ = 0;
  bool dirty_ = false;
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
  // Files `folder` under a new parent and name (after a move); kFolderAlreadyCached when
  // another folder holds that key.
  void Rekey(TZtStructuredFolder* folder, TZtStructuredFolder* parent, std::string name);
  std::size_t Count() const { return folders_.size(); }
  void Clear() { folders_.clear(); }
  // Whether any folder held here has a positive access count.
  bool AnyAccessed() const;

 private:
  using Key = std::pair<const TZtStructuredFolder*, std::string>;
  static Key KeyOf(const TZtStructuredFolder* parent, std::string_view name);
  std::map<Key, std::unique_ptr<TZtStructuredFolder>> folders_;
};

}  // namespace selvane
