#include "store/structured_folder.h"

#include <algorithm>
#include <array>
#include <functional>

#include "store/le_bytes.h"
#include "store/structured_fat.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"
#include "store/zt_names.h"

namespace selvane {

namespace fmt = zt_format;

bool TZtStructuredFolderEntry::IsFolder() const { return (flags & fmt::kFlagFolder) != 0; }
bool TZtStructuredFolderEntry::IsAttributes() const { return (flags & fmt::kFlagAttributes) != 0; }

std::vector<TZtStructuredFolderEntry> ParseFolderEntries(
    std::span<const uint8_t> bytes, const std::function<std::string()>& path,
    const std::function<bool(int32_t)>& is_block) {
  auto malformed = [&](const char* why) {
    ThrowStorageError(zt_errors::kFolderMalformed, {path(), why});
  };
  std::vector<TZtStructuredFolderEntry> entries;
  LeReader reader(bytes);
  for (;;) {
    uint16_t length;
    if (!reader.ReadU16(length)) malformed("the entry list runs past its size");
    if (length == 0) break;
    TZtStructuredFolderEntry entry;
    if (!reader.ReadBytes(length, entry.name) || !reader.ReadI32(entry.flags) ||
        !reader.ReadI32(entry.first_block) || !reader.ReadI32(entry.size)) {
      malformed("an entry runs past its size");
    }
    if ((entry.flags & ~fmt::kKnownFlags) != 0 || entry.flags == fmt::kKnownFlags) {
      malformed("an entry has invalid flags");
    }
    if (entry.size < 0) malformed("an entry has a negative size");
    if (entry.IsFolder() && entry.size < fmt::kEmptyFolderSize) {
      malformed("a subfolder is too small");
    }
    if (entry.name.find_first_of("/\\") != std::string::npos) {
      malformed("an entry name holds a path separator");
    }
    if (!is_block(entry.first_block)) malformed("an entry's first block is out of range");
    entries.push_back(std::move(entry));
  }
  // Two entries of one kind and name regardless of case meet when the folded names are put in
  // order of their hashes (cheaper for the large folders of a store than a set of names).
  struct Key {
    std::size_t hash;
    bool attributes;
    std::string folded;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) {
    std::string folded = FoldName(entry.name);
    keys.push_back({std::hash<std::string>{}(folded), entry.IsAttributes(), std::move(folded)});
  }
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
    malformed("two entries have the same name");
  }
  return entries;
}

std::vector<uint8_t> EncodeFolderEntries(const std::vector<TZtStructuredFolderEntry>& entries) {
  std::size_t size = fmt::kEntryListEndSize;
  for (const auto& entry : entries) {
    size += fmt::kEntryNameLengthSize + entry.name.size() + fmt::kEntryFieldsSize;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  LeWriter writer(&bytes);
  for (const auto& entry : entries) {
    writer.PutU16(static_cast<uint16_t>(entry.name.size()));
    writer.PutBytes(entry.name);
    writer.PutI32(entry.flags);
    writer.PutI32(entry.first_block);
    writer.PutI32(entry.size);
  }
  writer.PutU16(0);
  return bytes;
}

TZtStructuredFolder::TZtStructuredFolder(TZtStructuredFAT* fat, TZtStructuredStream* stream,
                                         std::string name, int32_t first_block, int32_t size,
                                         TZtStructuredFolder* parent)
    : TZtStructuredFile(fat, stream, ZtObjectKind::kFolder, std::move(name), first_block, size),
      parent_(parent) {}

void TZtStructuredFolder::LoadEntries() {
  std::string bytes = ReadAll();
  TZtStructuredFAT& fat = Fat();
  entries_ = ParseFolderEntries(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      [this] { return Path(); }, [&fat](int32_t block) { return fat.IsDataBlock(block); });
  indexed_ = false;
}

void TZtStructuredFolder::Rewrite() {
  std::vector<uint8_t> bytes = EncodeFolderEntries(entries_);
  SetPosition(0);
  Write(bytes.data(), bytes.size());
  SetSize(static_cast<int64_t>(bytes.size()));
}

std::vector<TZtStructuredFolderEntry>& TZtStructuredFolder::MutableEntries() {
  indexed_ = false;  // the caller may change anything
  return entries_;
}

std::unordered_map<std::string, std::size_t>& TZtStructuredFolder::PositionsOf(bool attributes) {
  return positions_[attributes ? 1 : 0];
}

void TZtStructuredFolder::IndexEntries() {
  for (auto& positions : positions_) positions.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // The first of two entries of one name wins, as a search from the front would find it.
    PositionsOf(entries_[i].IsAttributes()).emplace(FoldName(entries_[i].name), i);
  }
  indexed_ = true;
}

int64_t TZtStructuredFolder::EntryOffset(std::size_t index) const {
  int64_t offset = 0;
  for (std::size_t i = 0; i < index; ++i) {
    offset += static_cast<int64_t>(fmt::kEntryNameLengthSize + entries_[i].name.size() +
                                   fmt::kEntryFieldsSize);
  }
  return offset;
}

void TZtStructuredFolder::WriteLastEntry() {
  const int64_t offset = EntryOffset(entries_.size() - 1);
  std::vector<uint8_t> bytes = EncodeFolderEntries({entries_.back()});
  SetPosition(offset);
  Write(bytes.data(), bytes.size());
  SetSize(offset + static_cast<int64_t>(bytes.size()));
}

void TZtStructuredFolder::WriteEntryFields(const TZtStructuredFolderEntry& entry) {
  const std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
  std::array<uint8_t, fmt::kEntryFieldsSize> fields{};
  LeWriter::SetI32(fields, 0, entry.flags);
  LeWriter::SetI32(fields, 4, entry.first_block);
  LeWriter::SetI32(fields, 8, entry.size);
  SetPosition(EntryOffset(index) + static_cast<int64_t>(fmt::kEntryNameLengthSize) +
              static_cast<int64_t>(entry.name.size()));
  Write(fields.data(), fields.size());
}

TZtStructuredFolderEntry* TZtStructuredFolder::Find(std::string_view name, bool attributes) {
  if (name.empty()) ThrowStorageError(zt_errors::kEmptyEntryName);
  if (!indexed_) IndexEntries();
  const auto& positions = PositionsOf(attributes);
  auto it = positions.find(FoldName(name));
  return it == positions.end() ? nullptr : &entries_[it->second];
}

void TZtStructuredFolder::AddEntry(TZtStructuredFolderEntry entry) {
  if (entry.name.size() > fmt::kMaxNameLength) {
    ThrowStorageError(zt_errors::kNameTooLong, {entry.name});
  }
  if (const auto* existing = Find(entry.name, entry.IsAttributes())) {
    ThrowStorageError(zt_errors::kFolderInsertion, {entry.name, existing->name});
  }
  PositionsOf(entry.IsAttributes()).emplace(FoldName(entry.name), entries_.size());
  entries_.push_back(std::move(entry));
}

bool TZtStructuredFolder::RemoveEntry(std::string_view name, bool attributes) {
  TZtStructuredFolderEntry* entry = Find(name, attributes);
  if (entry == nullptr) return false;
  const std::size_t at = static_cast<std::size_t>(entry - entries_.data());
  PositionsOf(attributes).erase(FoldName(entry->name));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  for (auto& positions : positions_) {
    for (auto& [key, position] : positions) {
      if (position > at) --position;
    }
  }
  return true;
}

void TZtStructuredFolder::SetEntryName(TZtStructuredFolderEntry& entry, std::string name) {
  entry.name = std::move(name);
  indexed_ = false;
}

void TZtStructuredFolder::SetName(std::string name) { RenameObject(std::move(name)); }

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

void TZtStructuredFolder::DecrementAccess() {
  if (access_count_ <= 0) ThrowStorageError(zt_errors::kAccessCountBelowZero, {Path()});
  --access_count_;
}

TZtStructuredFolderCache::Key TZtStructuredFolderCache::KeyOf(const TZtStructuredFolder* parent,
                                                              std::string_view name) {
  return {parent, FoldName(name)};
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
  auto owned = Remove(folder);
  owned->SetParent(parent);
  owned->SetName(std::move(name));
  Insert(std::move(owned));
}

}  // namespace selvane
