/*
 * Implements folder contents. A folder's bytes are a list of entries (two-byte name length, name,
 * flags, first block, size) ended by a zero length; ParseFolderEntries checks this list and
 * EncodeFolderEntries writes it. TZtStructuredFolder keeps the entries in stored order, with a
 * parallel vector of ascending ids and two hash multimaps, one for ordinary and one for attribute
 * entries, from folded-name hash to id. Locate resolves an id to a position by binary search.
 * TZtStructuredFolderCache owns open folders keyed by parent and folded name.
 */
#include "store/structured_folder.h"

#include <algorithm>
#include <string_view>

#include "store/le_bytes.h"
#include "store/structured_fat.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"
#include "store/zt_names.h"

namespace selvane {

namespace fmt = zt_format;

bool TZtStructuredFolderEntry::IsFolder() const { return (flags & fmt::kFlagFolder) != 0; }
bool TZtStructuredFolderEntry::IsAttributes() const { return (flags & fmt::kFlagAttributes) != 0; }

namespace {

// How many entries the list in `bytes` holds, by their name lengths alone, so that a large
// folder is read into a vector of its exact size.
std::size_t CountEntries(std::span<const uint8_t> bytes) {
  std::size_t count = 0;
  for (std::size_t at = 0; at + fmt::kEntryNameLengthSize <= bytes.size(); ++count) {
    // The length is a two-byte little-endian value; the name and fixed fields are skipped
    // unchecked, so the count is only a capacity hint.
    const std::size_t length = bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8;
    if (length == 0) break;
    at += fmt::kEntryNameLengthSize + length + fmt::kEntryFieldsSize;
  }
  return count;
}

}  // namespace

std::vector<TZtStructuredFolderEntry> ParseFolderEntries(
    std::span<const uint8_t> bytes, const std::function<std::string()>& path,
    const std::function<bool(int32_t)>& is_block) {
  auto malformed = [&](const char* why) {
    ThrowStorageError(zt_errors::kFolderMalformed, {path(), why});
  };
  std::vector<TZtStructuredFolderEntry> entries;
  entries.reserve(CountEntries(bytes));
  LeReader reader(bytes);
  for (;;) {
    uint16_t length;
    // Reaching the end of the bytes without a zero length is an error.
    if (!reader.ReadU16(length)) malformed("the entry list runs past its size");
    if (length == 0) break;
    TZtStructuredFolderEntry entry;
    if (!reader.ReadBytes(length, entry.name) || !reader.ReadI32(entry.flags) ||
        !reader.ReadI32(entry.first_block) || !reader.ReadI32(entry.size)) {
      malformed("an entry runs past its size");
    }
    // Bits outside the known flags are rejected, and so is the value with every known flag set at
    // once.
    if ((entry.flags & ~fmt::kKnownFlags) != 0 || entry.flags == fmt::kKnownFlags) {
      malformed("an entry has invalid flags");
    }
    if (entry.size < 0) malformed("an entry has a negative size");
    // A subfolder's content can be no smaller than kEmptyFolderSize bytes.
    if (entry.IsFolder() && entry.size < fmt::kEmptyFolderSize) {
      malformed("a subfolder is too small");
    }
    if (entry.name.find_first_of("/\\") != std::string::npos) {
      malformed("an entry name holds a path separator");
    }
    // `is_block` supplies the range check; LoadEntries passes the FAT's IsDataBlock.
    if (!is_block(entry.first_block)) malformed("an entry's first block is out of range");
    entries.push_back(std::move(entry));
  }
  // Names are unique among the ordinary entries and among the attribute entries. Checked on
  // (kind, name hash, position) triples sorted, which take less room than a set of the names.
  std::vector<std::pair<std::size_t, uint32_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t hash = FoldedNameHash(entries[i].name);
    // Attribute hashes are stored complemented so that the two kinds mostly sort apart. The kind
    // is still compared below, because a complemented hash can equal another entry's plain hash.
    keys.emplace_back(entries[i].IsAttributes() ? ~hash : hash, static_cast<uint32_t>(i));
  }
  std::sort(keys.begin(), keys.end());
  // Only entries with equal keys are compared, so the cost is the sort plus hash collisions.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size() && keys[j].first == keys[i].first; ++j) {
      const TZtStructuredFolderEntry& a = entries[keys[i].second];
      const TZtStructuredFolderEntry& b = entries[keys[j].second];
      if (a.IsAttributes() == b.IsAttributes() && SameName(a.name, b.name)) {
        malformed("two entries have the same name");
      }
    }
  }
  return entries;
}

std::vector<uint8_t> EncodeFolderEntries(const std::vector<TZtStructuredFolderEntry>& entries) {
  std::vector<uint8_t> bytes;
  LeWriter writer(&bytes);
  for (const auto& entry : entries) {
    writer.PutU16(static_cast<uint16_t>(entry.name.size()));
    writer.PutBytes(entry.name);
    writer.PutI32(entry.flags);
    writer.PutI32(entry.first_block);
    writer.PutI32(entry.size);
  }
  // The zero length that ends the list.
  writer.PutU16(0);
  return bytes;
}

TZtStructuredFolder::TZtStructuredFolder(TZtStructuredFAT* fat, TZtStructuredStream* stream,
                                         std::string name, int32_t first_block, int32_t size,
                                         TZtStructuredFolder* parent)
    : TZtStructuredFile(fat, stream, ZtObjectKind::kFolder, std::move(name), first_block, size),
      parent_(parent) {}

// The whole content is read and parsed before any entry is dropped, so a malformed folder throws
// with the old entries still in place.
void TZtStructuredFolder::LoadEntries() {
  std::vector<TZtStructuredFolderEntry> entries;
  {
    const std::string bytes = ReadAll();
    TZtStructuredFAT& fat = Fat();
    entries = ParseFolderEntries(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
        [this] { return Path(); }, [&fat](int32_t block) { return fat.IsDataBlock(block); });
  }
  ClearEntries();
  entries_ = std::move(entries);  // taken over, not copied: a folder may hold many entries
  ids_.reserve(entries_.size());
  // Ids are given in entry order, so ids_ stays ascending, which Locate's binary search needs.
  for (const auto& entry : entries_) ids_.push_back(IndexEntry(entry));
}

// Writes first, then sets the size to the encoded length, which drops any old tail when the list
// shrank; Write on its own only grows the object.
void TZtStructuredFolder::Rewrite() {
  std::vector<uint8_t> bytes = EncodeFolderEntries(entries_);
  SetPosition(0);
  Write(bytes.data(), bytes.size());
  SetSize(static_cast<int64_t>(bytes.size()));
  dirty_ = false;
}

// Each id filed under the name's hash is mapped to its position by binary search in ids_, and the
// stored name is then compared with SameName; when nothing matches, returns the index's end and
// -1.
TZtStructuredFolder::Located TZtStructuredFolder::Locate(std::string_view name,
                                                         bool attributes) const {
  if (name.empty()) ThrowStorageError(zt_errors::kEmptyEntryName);
  const NameIndex& index = attributes ? attribute_index_ : ordinary_index_;
  auto [it, end] = index.equal_range(FoldedNameHash(name));
  for (; it != end; ++it) {
    const std::ptrdiff_t position =
        std::lower_bound(ids_.begin(), ids_.end(), it->second) - ids_.begin();
    if (SameName(entries_[static_cast<std::size_t>(position)].name, name)) return {it, position};
  }
  return {index.end(), -1};
}

TZtStructuredFolderEntry* TZtStructuredFolder::Find(std::string_view name, bool attributes) {
  std::ptrdiff_t position = PositionOf(name, attributes);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)];
}

// Ids come from a counter that only rises, so appended entries keep ids_ sorted.
uint64_t TZtStructuredFolder::IndexEntry(const TZtStructuredFolderEntry& entry) {
  uint64_t id = next_id_++;
  (entry.IsAttributes() ? attribute_index_ : ordinary_index_)
      .emplace(FoldedNameHash(entry.name), id);
  return id;
}

void TZtStructuredFolder::Append(TZtStructuredFolderEntry entry) {
  ids_.push_back(IndexEntry(entry));
  entries_.push_back(std::move(entry));
}

// Existing names are checked only among entries of the same kind, so an object and its attribute
// file can share a name.
void TZtStructuredFolder::AddEntry(TZtStructuredFolderEntry entry) {
  if (entry.name.size() > fmt::kMaxNameLength) {
    ThrowStorageError(zt_errors::kNameTooLong, {entry.name});
  }
  if (const auto* existing = Find(entry.name, entry.IsAttributes())) {
    ThrowStorageError(zt_errors::kFolderInsertion, {entry.name, existing->name});
  }
  Append(std::move(entry));
}

bool TZtStructuredFolder::RemoveEntry(std::string_view name, bool attributes) {
  const auto [at, position] = Locate(name, attributes);
  if (position < 0) return false;
  (attributes ? attribute_index_ : ordinary_index_).erase(at);
  // entries_ and ids_ are erased at the same position, which keeps them parallel.
  entries_.erase(entries_.begin() + position);
  ids_.erase(ids_.begin() + position);
  return true;
}

bool TZtStructuredFolder::RenameEntry(std::string_view name, bool attributes,
                                      const std::string& new_name) {
  const auto [at, position] = Locate(name, attributes);
  if (position < 0) return false;
  // The entry keeps its id, so its position and the order of the ids stay as they were.
  NameIndex& index = attributes ? attribute_index_ : ordinary_index_;
  const uint64_t id = at->second;
  index.erase(at);
  index.emplace(FoldedNameHash(new_name), id);
  entries_[static_cast<std::size_t>(position)].name = new_name;
  return true;
}

void TZtStructuredFolder::ClearEntries() {
  entries_.clear();
  ids_.clear();
  ordinary_index_.clear();
  attribute_index_.clear();
}

// Collects the folders from this one up to the one without a parent, then joins them in reverse:
// folder b inside a inside the root gives "/a/b".
std::string TZtStructuredFolder::Path() const {
  if (parent_ == nullptr) return "/";
  std::vector<const TZtStructuredFolder*> chain;
  for (const TZtStructuredFolder* f = this; f->parent_ != nullptr; f = f->parent_) {
    chain.push_back(f);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += "/" + (*it)->Name();
  return path;
}

// Throws at zero, so the count never goes negative.
void TZtStructuredFolder::DecrementAccess() {
  if (access_count_ <= 0) ThrowStorageError(zt_errors::kAccessCountBelowZero, {Path()});
  --access_count_;
}

TZtStructuredFolderCache::Key TZtStructuredFolderCache::KeyOf(const TZtStructuredFolder* parent,
                                                              std::string_view name) {
  // The folded name makes keys that differ only in case equal.
  return {parent, FoldName(name)};
}

bool TZtStructuredFolderCache::AnyAccessed() const {
  for (const auto& [key, folder] : folders_) {
    if (folder->AccessCount() > 0) return true;
  }
  return false;
}

TZtStructuredFolder* TZtStructuredFolderCache::Find(const TZtStructuredFolder* parent,
                                                    std::string_view name) const {
  auto it = folders_.find(KeyOf(parent, name));
  return it == folders_.end() ? nullptr : it->second.get();
}

TZtStructuredFolder* TZtStructuredFolderCache::Insert(std::unique_ptr<TZtStructuredFolder> folder) {
  Key key = KeyOf(folder->Parent(), folder->Name());
  if (folders_.count(key) != 0) {
    ThrowStorageError(
        zt_errors::kFolderAlreadyCached,
        {folder->Parent() != nullptr ? folder->Parent()->Path() : "", folder->Name()});
  }
  TZtStructuredFolder* raw = folder.get();
  folders_.emplace(std::move(key), std::move(folder));
  return raw;
}

std::unique_ptr<TZtStructuredFolder> TZtStructuredFolderCache::Remove(
    const TZtStructuredFolder* folder) {
  auto it = folders_.find(KeyOf(folder->Parent(), folder->Name()));
  // Both the key and the pointer must match, so a different folder cached under the same key is
  // never removed.
  if (it == folders_.end() || it->second.get() != folder) {
    ThrowStorageError(zt_errors::kFolderNotCached, {folder->Path()});
  }
  auto owned = std::move(it->second);
  folders_.erase(it);
  return owned;
}

void TZtStructuredFolderCache::Rekey(TZtStructuredFolder* folder, TZtStructuredFolder* parent,
                                     std::string name) {
  TZtStructuredFolder* existing = Find(parent, name);
  if (existing == folder) {  // the same key: only the case of the name changes
    folder->SetName(std::move(name));
    return;
  }
  if (existing != nullptr) {
    ThrowStorageError(zt_errors::kFolderAlreadyCached, {parent->Path(), name});
  }
  // The key is built from parent and name, so a moved or renamed folder is taken out under its old
  // key and inserted under the new one.
  auto owned = Remove(folder);
  owned->SetParent(parent);
  owned->SetName(std::move(name));
  Insert(std::move(owned));
}

}  // namespace selvane
