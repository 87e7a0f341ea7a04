/*
 * Builds a container of files and folders, addressed by slash paths, on top of a data stream, a
 * block stream, the header, the FAT, the root folder and the folder cache. Open builds those
 * layers in that order and then either creates a new container or loads an existing one. Each
 * operation resolves its path from the root through cached folders, with FolderRef holding an
 * access count on every folder it passes. Changed folders are queued as dirty and written deepest
 * first by FlushFolders, while size changes of handed-out streams flow back through OnSizeChanged
 * into folder entries or the header. Streams and file-info objects are tracked so that Close,
 * deletes, moves and compaction can cut them off or retarget them.
 */
#include "store/structured_storage.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "store/file_system.h"
#include "store/structured_check.h"
#include "store/structured_compact.h"
#include "store/structured_storage_format.h"
#include "store/zt_names.h"

namespace selvane {

namespace fmt = zt_format;

namespace {

// `path` without trailing slashes, "/" staying "/".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether the folder path `inner` names `outer` or a folder below it (without regard to case).
bool IsSameOrInside(std::string_view inner, std::string_view outer) {
  // Paths are compared name by name, so "/ab" is not inside "/a"; "/A/b/c" is inside "/a/b", and
  // equal paths count as inside.
  const std::vector<std::string> inner_names = FolderPathNames(inner);
  const std::vector<std::string> outer_names = FolderPathNames(outer);
  if (inner_names.size() < outer_names.size()) return false;
  for (std::size_t i = 0; i < outer_names.size(); ++i) {
    if (!SameName(inner_names[i], outer_names[i])) return false;
  }
  return true;
}

// The names of the entries of `folder` that `wanted` picks; none when there is no folder.
template <typename Wanted>
void NamesOf(const TZtStructuredFolder* folder, std::vector<std::string>& names, Wanted wanted) {
  // The list is cleared first, so a missing folder yields an empty list rather than the caller's
  // old contents.
  names.clear();
  if (folder == nullptr) return;
  for (const TZtStructuredFolderEntry& entry : folder->Entries()) {
    if (wanted(entry)) names.push_back(entry.name);
  }
}

// Where an object's attributes lie: the root's in the header, any other object's in its
// folder entry.
struct BlockSpan {
  int32_t first;
  int32_t size;
};
BlockSpan AttributeSpan(const TZtStructuredHeader& header, const TZtStructuredFolderEntry* entry) {
  // A null entry stands for the root.
  if (entry == nullptr) return {header.AttributeFirstBlock(), header.AttributeSize()};
  return {entry->first_block, entry->size};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FolderRef

TZtStructuredStorage::FolderRef::FolderRef(TZtStructuredStorage* storage,
                                           TZtStructuredFolder* folder)
    : storage_(storage), folder_(folder) {
  // A null folder takes no count, and an empty FolderRef tests false.
  if (folder_ != nullptr) folder_->IncrementAccess();
}

TZtStructuredStorage::FolderRef::FolderRef(FolderRef&& other) noexcept
    : storage_(other.storage_), folder_(other.folder_) {
  // The moved-from reference gives up its folder, so the count is released only once.
  other.folder_ = nullptr;
}

TZtStructuredStorage::FolderRef& TZtStructuredStorage::FolderRef::operator=(
    FolderRef&& other) noexcept {
  if (this != &other) {
    // The folder held so far is released before the other one is taken over.
    Reset();
    storage_ = other.storage_;
    folder_ = other.folder_;
    other.folder_ = nullptr;
  }
  return *this;
}

void TZtStructuredStorage::FolderRef::Reset() noexcept {
  if (folder_ == nullptr) return;
  TZtStructuredFolder* folder = folder_;
  // folder_ is cleared before the decrement, so a second Reset does nothing even after a failure.
  folder_ = nullptr;
  try {
    folder->DecrementAccess();
  } catch (...) {
    // Only an internal inconsistency can fail here; a destructor must not throw.
  }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TZtStructuredStorage::TZtStructuredStorage() = default;

TZtStructuredStorage::~TZtStructuredStorage() {
  try {
    // Close releases every layer even when it throws; the destructor only swallows the error.
    Close();
  } catch (...) {
    // Close has released everything before raising.
  }
}

void TZtStructuredStorage::CheckInitialized() const {
  if (!IsInitialized()) ThrowStorageError(zt_errors::kNotInitialized);
}

int64_t TZtStructuredStorage::DataSize() {
  CheckInitialized();
  // Pending entry lists are written first, so the size includes them. Read-only data has none
  // pending, because FolderChanged rewrites at once there.
  if (data_->IsWritable()) FlushFolders();
  return data_->Size();
}

bool TZtStructuredStorage::IsStructuredStorage(DataStream& stream) {
  if (stream.Size() < fmt::kBlockSize) return false;
  std::vector<uint8_t> block(fmt::kBlockSize);
  // A short read counts as "not a container" instead of raising an error.
  if (stream.ReadAt(0, block.data(), block.size()) != block.size()) return false;
  return TZtStructuredHeader::HasSignatureAndVersion(block);
}

void TZtStructuredStorage::Initialize(const std::string& file_name, ZtOpenMode mode) {
  if (IsInitialized()) ThrowStorageError(zt_errors::kAlreadyInitialized);
  // Only kRead opens the file read-only, and only kCreate lets the file be created.
  bool writable = mode != ZtOpenMode::kRead;
  auto stream = FileDataStream::Open(file_name, writable, mode == ZtOpenMode::kCreate);
  DataStream* data = stream.get();
  Open(std::move(stream), data, file_name);
}

void TZtStructuredStorage::Initialize(DataStream& stream) {
  if (IsInitialized()) ThrowStorageError(zt_errors::kAlreadyInitialized);
  // A caller's stream is not owned, and its empty file name later steers Compact to the in-memory
  // path.
  Open(nullptr, &stream, "");
}

void TZtStructuredStorage::Open(std::unique_ptr<DataStream> owned, DataStream* data,
                                std::string file_name) {
  owned_data_ = std::move(owned);
  data_ = data;
  data_file_ = std::move(file_name);
  // Order matters: the header writes through the stream, and the FAT needs both the stream and the
  // header.
  stream_ = std::make_unique<TZtStructuredStream>(data_);
  header_ = std::make_unique<TZtStructuredHeader>(stream_.get());
  fat_ = std::make_unique<TZtStructuredFAT>(stream_.get(), header_.get());
  try {
    // Data shorter than one block, an empty file for example, gets a new container; anything
    // longer must load.
    if (data_->Size() < fmt::kBlockSize) {
      CreateNew();
    } else {
      Load();
    }
  } catch (...) {
    // On any failure the container goes back to uninitialized, so Initialize can be called again.
    ReleaseAll();
    data_file_.clear();
    throw;
  }
}

void TZtStructuredStorage::CreateNew() {
  header_->Create();
  // The header exists before the FAT region is added, because the FAT records its first block and
  // the free-list head there.
  header_->SetFirstFatBlock(fmt::kFirstFatBlock);
  header_->SetFreeListHead(fmt::kNoFreeBlock);
  fat_->AddRegion();
  // The root folder's block holds only the closing u16 0 of an empty entry list, recorded with
  // kEmptyFolderSize.
  int32_t root = fat_->AllocateBlock();
  const uint8_t empty_list[fmt::kEntryListEndSize] = {0, 0};
  stream_->Write(root, 0, empty_list, sizeof empty_list);
  header_->SetRootFolder(root, fmt::kEmptyFolderSize);
  // The storage attribute file starts as one allocated block of size 0.
  int32_t attributes = fat_->AllocateBlock();
  header_->SetAttributeFile(attributes, 0);
  SetUpRoot();
}

void TZtStructuredStorage::Load() {
  header_->Load();
  fat_->Load();
  // The container is checked after the header and the FAT are loaded, and before the root's
  // entries are parsed.
  CheckContainer(*fat_, *header_);
  SetUpRoot();
}

void TZtStructuredStorage::SetUpRoot() {
  root_ = std::make_unique<TZtStructuredFolder>(
      fat_.get(), stream_.get(), "", header_->RootFirstBlock(), header_->RootSize(), nullptr);
  // Growth or shrinkage of the root folder reaches the header's root size through OnSizeChanged.
  static_cast<TZtStructuredFile&>(*root_).size_changed_ = [this](TZtStructuredFile& file) {
    OnSizeChanged(file);
  };
  root_->LoadEntries();
  root_->IncrementAccess();  // the container's own reference: the root is never freed
}

void TZtStructuredStorage::Close() {
  if (!IsInitialized()) return;
  std::exception_ptr error;
  // Only writable data is flushed and tidied. A failure there is kept until everything is
  // released, so the container is uninitialized after Close either way.
  if (data_->IsWritable()) {
    try {
      FlushFolders();
      fat_->Tidy();
    } catch (...) {
      error = std::current_exception();
    }
  }
  ReleaseAll();
  if (error) std::rethrow_exception(error);
}

void TZtStructuredStorage::ReleaseAll() noexcept {
  // Streams still held by callers are cut off from the layers freed below.
  for (TZtStructuredFile* file : streams_) {
    file->fat_ = nullptr;
    file->stream_ = nullptr;
    file->size_changed_ = nullptr;
    file->owner_ = nullptr;
    file->folder_ = nullptr;
  }
  streams_.clear();
  for (TZtStructuredFileInfo* info : infos_) info->owner_ = nullptr;
  infos_.clear();
  dirty_.clear();
  // Cached folders go before the root because they point at their parents, and the root must
  // outlive them.
  cache_.Clear();
  root_.reset();
  fat_.reset();
  header_.reset();
  stream_.reset();
  data_ = nullptr;
  owned_data_.reset();
}

// ---------------------------------------------------------------------------------------------
// Folders

void TZtStructuredStorage::FolderChanged(TZtStructuredFolder* folder) {
  // Read-only data refuses the write at once, as a change written through would.
  if (!data_->IsWritable()) {
    folder->Rewrite();
    return;
  }
  // A folder already queued stays queued once, so dirty_ holds each folder at most once.
  if (folder->IsDirty()) return;
  folder->MarkDirty();
  dirty_.push_back(folder);
}

void TZtStructuredStorage::FlushFolders() {
  // Deepest first: writing a folder may change its size, and so its parent's entry.
  auto depth = [](const TZtStructuredFolder* folder) {
    int depth = 0;
    for (; folder->Parent() != nullptr; folder = folder->Parent()) ++depth;
    return depth;
  };
  while (!dirty_.empty()) {
    // The deepest folder is picked each pass. With root, "/a" and "/a/b" dirty, "/a/b" is written
    // first; its new size updates the entry in "/a", then "/a" is written, then the root. A
    // Rewrite can queue a folder through OnSizeChanged, so the loop runs until dirty_ is empty.
    TZtStructuredFolder* folder =
        *std::max_element(dirty_.begin(), dirty_.end(),
                          [&](const auto* a, const auto* b) { return depth(a) < depth(b); });
    folder->Rewrite();
    // The folder leaves the queue only after Rewrite has returned.
    std::erase(dirty_, folder);
  }
}

void TZtStructuredStorage::DropDeletedFolder(TZtStructuredFolder* folder) {
  // A folder still held by a FolderRef or an open stream is not dropped.
  if (folder->AccessCount() > 0) {
    ThrowStorageError(zt_errors::kDeleteAllFailed, {folder->Name()});
  }
  // Taken out of the queue first, so a later flush never writes the dropped folder.
  std::erase(dirty_, folder);
  cache_.Remove(folder).reset();
}

TZtStructuredFolder* TZtStructuredStorage::OpenChild(TZtStructuredFolder* parent,
                                                     const TZtStructuredFolderEntry& entry) {
  // A cached folder is returned as it is, so each folder is loaded at most once; the cache owns
  // the result.
  if (TZtStructuredFolder* cached = cache_.Find(parent, entry.name)) return cached;
  auto folder = std::make_unique<TZtStructuredFolder>(fat_.get(), stream_.get(), entry.name,
                                                      entry.first_block, entry.size, parent);
  static_cast<TZtStructuredFile&>(*folder).size_changed_ = [this](TZtStructuredFile& file) {
    OnSizeChanged(file);
  };
  folder->LoadEntries();
  return cache_.Insert(std::move(folder));
}

TZtStructuredFolder* TZtStructuredStorage::CreateChild(TZtStructuredFolder* parent,
                                                       const std::string& name) {
  // The name is checked before any block is allocated.
  if (name.size() > fmt::kMaxNameLength) ThrowStorageError(zt_errors::kNameTooLong, {name});
  int32_t block = fat_->AllocateBlock();
  const uint8_t empty_list[fmt::kEntryListEndSize] = {0, 0};
  stream_->Write(block, 0, empty_list, sizeof empty_list);
  parent->AddEntry({name, fmt::kFlagFolder, block, fmt::kEmptyFolderSize});
  FolderChanged(parent);
  // AddEntry stored a copy, so the entry is looked up again. OpenChild then loads the empty list
  // just written.
  return OpenChild(parent, *parent->Find(name, false));
}

TZtStructuredStorage::FolderRef TZtStructuredStorage::ResolveFolder(std::string_view path,
                                                                    bool create) {
  std::string normalized = NormalizePath(path);
  // Only absolute paths resolve.
  if (normalized.empty() || normalized[0] != '/') {
    ThrowStorageError(zt_errors::kInvalidFolderName, {path});
  }
  // `current` holds a count on each folder along the way; assigning the next one releases the
  // previous.
  FolderRef current(this, root_.get());
  for (const std::string& name : FolderPathNames(normalized)) {
    TZtStructuredFolder* child = cache_.Find(current.get(), name);
    if (child == nullptr) {
      const TZtStructuredFolderEntry* entry = current->Find(name, false);
      if (entry != nullptr && entry->IsFolder()) {
        child = OpenChild(current.get(), *entry);
      } else if (entry != nullptr) {
        // A file in the way: with `create` it is an error, without it the path resolves to
        // nothing. For example, "/a/b" where "a" is a file throws kDifferentAttributes naming "a".
        if (create) ThrowStorageError(zt_errors::kDifferentAttributes, {entry->name});
        return {};
      } else if (create) {
        child = CreateChild(current.get(), name);
      } else {
        return {};
      }
    }
    current = FolderRef(this, child);
  }
  return current;
}

void TZtStructuredStorage::UpdateEntrySize(TZtStructuredFolder* folder, const std::string& name,
                                           bool attributes, int32_t size) {
  TZtStructuredFolderEntry* entry = folder->Find(name, attributes);
  if (entry == nullptr) ThrowStorageError(zt_errors::kUpdateSizeUnknown, {name});
  // An unchanged size neither touches the entry nor queues the folder.
  if (entry->size == size) return;
  entry->size = size;
  FolderChanged(folder);
}

void TZtStructuredStorage::OnSizeChanged(TZtStructuredFile& file) {
  // Four cases: the root's size goes to the header; a folder's size goes to its entry in its
  // parent; a stream without a folder is the storage attribute file, whose size also goes to the
  // header; any other stream's size goes to its entry.
  if (&file == root_.get()) {
    header_->SetRootSize(file.Size());
    return;
  }
  if (file.Kind() == ZtObjectKind::kFolder) {
    auto& folder = static_cast<TZtStructuredFolder&>(file);
    UpdateEntrySize(folder.Parent(), folder.Name(), false, folder.Size());
    return;
  }
  if (file.folder_ == nullptr) {  // the storage attribute file
    header_->SetAttributeSize(file.Size());
    return;
  }
  // kAttributes selects the attribute-file entry of that name rather than the object's own entry.
  UpdateEntrySize(file.folder_, file.Name(), file.Kind() == ZtObjectKind::kAttributes, file.Size());
  // Other streams on the same object see the new size.
  for (TZtStructuredFile* other : streams_) {
    // Another stream on the same object has the same folder, the same kind and the same name,
    // ignoring case.
    if (other == &file || other->folder_ != file.folder_ || other->kind_ != file.kind_ ||
        !SameName(other->name_, file.name_)) {
      continue;
    }
    other->size_ = file.size_;
    // A position past the new end is clamped; a stream at 100 after a truncation to 40 moves to
    // 40.
    if (other->position_ > other->size_) other->position_ = other->size_;
    other->InvalidateCursor();
  }
}

// ---------------------------------------------------------------------------------------------
// Handed-out streams and file-info objects

void TZtStructuredStorage::AttachStream(TZtStructuredFile* file, TZtStructuredFolder* folder) {
  streams_.push_back(file);
  file->owner_ = this;
  file->folder_ = folder;
  // The stream's count on its folder keeps DropDeletedFolder from freeing that folder while the
  // stream is open.
  folder->IncrementAccess();
  file->size_changed_ = [this](TZtStructuredFile& changed) { OnSizeChanged(changed); };
}

void TZtStructuredStorage::DetachStream(TZtStructuredFile* file,
                                        const std::string& error) noexcept {
  std::erase(streams_, file);
  // The folder is read before the fields are cleared, so its count can still be released.
  TZtStructuredFolder* folder = file->folder_;
  file->fat_ = nullptr;
  file->stream_ = nullptr;
  file->size_changed_ = nullptr;
  file->owner_ = nullptr;
  file->folder_ = nullptr;
  // ForgetStream passes empty text; deletes pass kFileMissing text naming the file.
  file->detached_error_ = error;
  if (folder != nullptr) {
    try {
      folder->DecrementAccess();
    } catch (...) {
      // Only an internal inconsistency can fail here.
    }
  }
}

void TZtStructuredStorage::DetachStreamsOf(TZtStructuredFolder* folder, std::string_view name) {
  // Matches are collected first, because DetachStream erases from streams_.
  std::vector<TZtStructuredFile*> doomed;
  for (TZtStructuredFile* file : streams_) {
    // An empty name selects every stream in the folder.
    if (file->folder_ == folder && (name.empty() || SameName(file->name_, name))) {
      doomed.push_back(file);
    }
  }
  for (TZtStructuredFile* file : doomed) {
    DetachStream(file, FormatText(zt_errors::kFileMissing, {file->name_}));
  }
}

void TZtStructuredStorage::RetargetStreams(TZtStructuredFolder* from, const std::string& old_name,
                                           TZtStructuredFolder* to, const std::string& new_name) {
  for (TZtStructuredFile* file : streams_) {
    if (file->folder_ != from || !SameName(file->name_, old_name)) continue;
    file->name_ = new_name;
    if (from != to) {
      // The new folder's count goes up before the old one's goes down; within one folder only the
      // name changes.
      to->IncrementAccess();
      file->folder_ = to;
      from->DecrementAccess();
    }
  }
}

void TZtStructuredStorage::ForgetStream(TZtStructuredFile* file) noexcept {
  DetachStream(file, "");
}

void TZtStructuredStorage::ForgetInfo(TZtStructuredFileInfo* info) noexcept {
  std::erase(infos_, info);
}

// ---------------------------------------------------------------------------------------------
// Operations

std::unique_ptr<TZtStructuredFile> TZtStructuredStorage::OpenFile(std::string_view path,
                                                                  ZtOpenMode mode) {
  CheckInitialized();
  // Folders along the path are made for any mode; a missing file then fails unless the mode is
  // kCreate.
  SplitPathResult split = SplitPath(NormalizePath(path));
  FolderRef folder = ResolveFolder(split.folder, true);
  if (!folder) ThrowStorageError(zt_errors::kResultNotAssigned);
  if (split.name.empty()) ThrowStorageError(zt_errors::kOpenEmptyName);
  if (split.name.size() > fmt::kMaxNameLength)
    ThrowStorageError(zt_errors::kNameTooLong, {split.name});
  TZtStructuredFolderEntry* entry = folder->Find(split.name, false);
  if (entry == nullptr) {
    if (mode != ZtOpenMode::kCreate) ThrowStorageError(zt_errors::kFileMissing, {path});
    int32_t block = fat_->AllocateBlock();
    // A new file entry has flags 0 and size 0 and one allocated block.
    folder->AddEntry({split.name, 0, block, 0});
    FolderChanged(folder.get());
    // Looked up again: AddEntry stored a copy and may have moved the entries.
    entry = folder->Find(split.name, false);
  }
  // A folder of that name cannot be opened as a file.
  if (entry->IsFolder()) ThrowStorageError(zt_errors::kDifferentAttributes, {entry->name});
  auto file = std::make_unique<TZtStructuredFile>(fat_.get(), stream_.get(), ZtObjectKind::kFile,
                                                  entry->name, entry->first_block, entry->size);
  file->read_only_ = mode == ZtOpenMode::kRead;
  // Attached streams are tracked, so deletes, moves and Close can reach them.
  AttachStream(file.get(), folder.get());
  return file;
}

void TZtStructuredStorage::CreateFolder(std::string_view path) {
  CheckInitialized();
  // Checked first, because ResolveFolder with `create` would simply return an existing folder.
  if (FolderExists(path)) ThrowStorageError(zt_errors::kFolderExists, {path});
  FolderRef folder = ResolveFolder(path, true);
  if (!folder) ThrowStorageError(zt_errors::kCreateFolderFailed, {path});
}

bool TZtStructuredStorage::FileExists(std::string_view path) {
  CheckInitialized();
  SplitPathResult split = SplitPath(NormalizePath(path));
  // A path ending in "/" names no file.
  if (split.name.empty()) return false;
  FolderRef folder = ResolveFolder(split.folder, false);
  if (!folder) return false;
  const TZtStructuredFolderEntry* entry = folder->Find(split.name, false);
  // Only an ordinary entry that is not a folder counts as a file.
  return entry != nullptr && !entry->IsFolder();
}

bool TZtStructuredStorage::FolderExists(std::string_view path) {
  CheckInitialized();
  return static_cast<bool>(ResolveFolder(path, false));
}

void TZtStructuredStorage::FileNames(std::string_view folder_path,
                                     std::vector<std::string>& names) {
  CheckInitialized();
  NamesOf(ResolveFolder(folder_path, false).get(), names,
          [](const TZtStructuredFolderEntry& entry) {
            return entry.IsOrdinary() && !entry.IsFolder();
          });
}

void TZtStructuredStorage::FolderNames(std::string_view folder_path,
                                       std::vector<std::string>& names) {
  CheckInitialized();
  NamesOf(ResolveFolder(folder_path, false).get(), names,
          [](const TZtStructuredFolderEntry& entry) { return entry.IsFolder(); });
}

bool TZtStructuredStorage::IsFolderEmpty(std::string_view folder_path) {
  CheckInitialized();
  FolderRef folder = ResolveFolder(folder_path, false);
  // A missing folder counts as empty. Entries() includes attribute entries, so a folder holding
  // only an attribute file is not empty.
  return !folder || folder->Entries().empty();
}

void TZtStructuredStorage::Delete(std::string_view path) {
  CheckInitialized();
  std::string normalized = NormalizePath(path);
  if (normalized.empty() || normalized[0] != '/') {
    ThrowStorageError(zt_errors::kInvalidFolderName, {path});
  }
  // A trailing slash limits the delete to a folder; without one, the file or folder of that name
  // goes.
  bool names_folder = normalized.size() > 1 && normalized.back() == '/';
  normalized = WithoutTrailingSlashes(std::move(normalized));
  if (FolderPathNames(normalized).empty()) {  // the root: everything in it goes
    // For the root, all contents are deleted and the root itself stays.
    DeleteContents(root_.get(), true);
    return;
  }
  SplitPathResult split = SplitPath(normalized);
  FolderRef folder = ResolveFolder(split.folder, false);
  if (!folder) return;
  if (names_folder) {  // "/a/b/" deletes folder b only
    const TZtStructuredFolderEntry* entry = folder->Find(split.name, false);
    if (entry == nullptr || !entry->IsFolder()) return;
  }
  DeleteEntry(folder.get(), split.name);
}

void TZtStructuredStorage::DeleteEntry(TZtStructuredFolder* folder, const std::string& name) {
  const TZtStructuredFolderEntry* entry = folder->Find(name, false);
  // An object and its attribute file are deleted together, and either may exist alone.
  const TZtStructuredFolderEntry* attributes = folder->Find(name, true);
  if (entry == nullptr && attributes == nullptr) return;
  if (entry != nullptr && entry->IsFolder()) {
    // A folder is emptied depth first and then dropped from the cache. The entry pointers are then
    // looked up again, since Find pointers last only until the entries change.
    TZtStructuredFolder* child = OpenChild(folder, *entry);
    DeleteContents(child, false);
    DropDeletedFolder(child);
    entry = folder->Find(name, false);
    attributes = folder->Find(name, true);
  }
  // Streams on the name are cut off before their chains are released.
  DetachStreamsOf(folder, name);
  // kEndOfChain marks "no entry here", so only the chains found are released.
  int32_t entry_chain = entry != nullptr ? entry->first_block : fmt::kEndOfChain;
  int32_t attribute_chain = attributes != nullptr ? attributes->first_block : fmt::kEndOfChain;
  if (attribute_chain != fmt::kEndOfChain) {
    fat_->ReleaseChain(attribute_chain);
    folder->RemoveEntry(name, true);
  }
  if (entry_chain != fmt::kEndOfChain) {
    fat_->ReleaseChain(entry_chain);
    folder->RemoveEntry(name, false);
  }
  // The folder is queued once, after both removals.
  FolderChanged(folder);
}

void TZtStructuredStorage::DeleteContents(TZtStructuredFolder* folder, bool keep) {
  // Depth first without recursion: a folder's subfolders are emptied before its own entries
  // (the subfolders' chains among them) are released.
  struct Frame {
    FolderRef folder;
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  // Each frame holds a count on its folder; the scan index lets a folder resume after its
  // subfolder is done.
  frames.push_back({FolderRef(this, folder), 0});
  while (!frames.empty()) {
    Frame& top = frames.back();
    const auto& entries = top.folder->Entries();
    std::size_t i = top.next;
    while (i < entries.size() && !entries[i].IsFolder()) ++i;
    if (i < entries.size()) {
      top.next = i + 1;
      // `top` is not used after push_back, which can move the frames.
      TZtStructuredFolder* child = OpenChild(top.folder.get(), entries[i]);
      frames.push_back({FolderRef(this, child), 0});
      continue;
    }
    // No subfolders left: streams are cut off, then every entry's chain is released, including
    // those of subfolders already emptied. For example, "/a" with file f and folder b holding g
    // finishes b (releasing g) before releasing f and b.
    TZtStructuredFolder* current = top.folder.get();
    DetachStreamsOf(current, "");
    for (const auto& entry : current->Entries()) fat_->ReleaseChain(entry.first_block);
    current->ClearEntries();
    // Only the starting folder, when it is kept, is queued for writing; deeper folders are dropped
    // instead.
    if (frames.size() == 1 && keep) FolderChanged(current);
    frames.pop_back();
    // pop_back has already destroyed the frame's FolderRef, so the count is down before
    // DropDeletedFolder checks it. The starting folder is not dropped here.
    if (!frames.empty()) DropDeletedFolder(current);
  }
}

void TZtStructuredStorage::Move(std::string_view old_path, std::string_view new_path) {
  CheckInitialized();
  // Read-only data would refuse the first folder written, after the entries had changed in
  // memory: refused before anything changes.
  if (!data_->IsWritable()) ThrowStorageError(zt_errors::kMoveReadOnly, {old_path});
  // Trailing slashes are dropped, so "/a/" and "/a" move the same object.
  const std::string from = WithoutTrailingSlashes(NormalizePath(old_path));
  const std::string to = WithoutTrailingSlashes(NormalizePath(new_path));
  const SplitPathResult source_split = SplitPath(from);
  const SplitPathResult target_split = SplitPath(to);
  FolderRef source = ResolveFolder(source_split.folder, false);
  if (!source) ThrowStorageError(zt_errors::kSourceFolderMissing, {source_split.folder});
  if (source_split.name.empty()) ThrowStorageError(zt_errors::kEmptyEntryName);
  const TZtStructuredFolderEntry* entry = source->Find(source_split.name, false);
  if (entry == nullptr) ThrowStorageError(zt_errors::kSourceObjectMissing, {old_path});
  if (target_split.name.empty()) ThrowStorageError(zt_errors::kEmptyEntryName);
  if (target_split.name.size() > fmt::kMaxNameLength) {
    ThrowStorageError(zt_errors::kNameTooLong, {target_split.name});
  }
  // A folder cannot go inside itself; only a change of case of its own name is allowed.
  if (entry->IsFolder() && IsSameOrInside(to, from) &&
      FolderPathNames(to).size() != FolderPathNames(from).size()) {
    ThrowStorageError(zt_errors::kMoveIntoItself, {old_path});
  }
  // Every refusal comes before the first change: the destination folder is made only now.
  FolderRef target = ResolveFolder(target_split.folder, false);
  if (target) {
    // Renaming within one folder to the same name in another case is not a clash with itself.
    const bool same_entry =  // a change of case only
        target.get() == source.get() && SameName(source_split.name, target_split.name);
    if (!same_entry && (target->Find(target_split.name, false) != nullptr ||
                        target->Find(target_split.name, true) != nullptr)) {
      ThrowStorageError(zt_errors::kDestinationExists, {new_path});
    }
  } else {
    // A missing destination folder is made only now, after every check has passed.
    target = ResolveFolder(target_split.folder, true);
  }
  // Within one folder the entry keeps its position; otherwise it moves from one folder to the
  // other.
  if (target.get() == source.get()) {
    RenameWithin(source.get(), source_split.name, target_split.name);
  } else {
    MoveAcross(source.get(), source_split.name, target.get(), target_split.name);
  }
}

void TZtStructuredStorage::RenameWithin(TZtStructuredFolder* folder, const std::string& old_name,
                                        const std::string& new_name) {
  const TZtStructuredFolderEntry* entry = folder->Find(old_name, false);
  const bool is_folder = entry != nullptr && entry->IsFolder();
  // The object and its attribute file take the new name together.
  folder->RenameEntry(old_name, false, new_name);
  folder->RenameEntry(old_name, true, new_name);
  // The object's entry must exist under the new name, or the rename counts as failed.
  if (folder->Find(new_name, false) == nullptr) {
    ThrowStorageError(zt_errors::kRenameFailed, {new_name});
  }
  if (is_folder) {
    // A loaded folder is filed under its new name, so later lookups find the same object.
    if (TZtStructuredFolder* loaded = cache_.Find(folder, old_name)) {
      cache_.Rekey(loaded, folder, new_name);
    }
  }
  RetargetStreams(folder, old_name, folder, new_name);
  FolderChanged(folder);
}

void TZtStructuredStorage::MoveAcross(TZtStructuredFolder* source, const std::string& old_name,
                                      TZtStructuredFolder* destination,
                                      const std::string& new_name) {
  const TZtStructuredFolderEntry* found = source->Find(old_name, false);
  if (found == nullptr) ThrowStorageError(zt_errors::kDetachFailed, {old_name});
  // Copies are taken because the source entries are removed below.
  TZtStructuredFolderEntry entry = *found;
  std::optional<TZtStructuredFolderEntry> attributes;
  if (const TZtStructuredFolderEntry* a = source->Find(old_name, true)) attributes = *a;
  // Into the destination first, so that a failure never loses the object.
  entry.name = new_name;
  destination->AddEntry(entry);
  if (attributes) {
    attributes->name = new_name;
    destination->AddEntry(*attributes);
  }
  FolderChanged(destination);
  // The destination must hold the object before the source loses it.
  if (destination->Find(new_name, false) == nullptr) {
    ThrowStorageError(zt_errors::kRenameFailed, {new_name});
  }
  if (!source->RemoveEntry(old_name, false)) {
    ThrowStorageError(zt_errors::kDetachFailed, {old_name});
  }
  if (attributes) source->RemoveEntry(old_name, true);
  FolderChanged(source);
  if (entry.IsFolder()) {
    // A loaded folder is rekeyed under its new parent and name.
    if (TZtStructuredFolder* loaded = cache_.Find(source, old_name)) {
      cache_.Rekey(loaded, destination, new_name);
    }
  }
  // Open streams follow the object, and their folder counts move with them.
  RetargetStreams(source, old_name, destination, new_name);
}

// ---------------------------------------------------------------------------------------------
// Attribute files

std::unique_ptr<TZtStructuredFileInfo> TZtStructuredStorage::FileInfo(std::string_view path) {
  CheckInitialized();
  std::string normalized = NormalizePath(path);
  if (normalized.empty() || normalized[0] != '/') {
    ThrowStorageError(zt_errors::kRelativePath, {path});
  }
  // Throws when the object is missing, so an info object is made only for an existing path.
  LocateObject(normalized);
  std::unique_ptr<TZtStructuredFileInfo> info(new TZtStructuredFileInfo(this, normalized));
  // Tracked so that ReleaseAll can cut the info off.
  infos_.push_back(info.get());
  return info;
}

TZtStructuredStorage::ObjectLocation TZtStructuredStorage::LocateObject(const std::string& path) {
  std::string normalized = WithoutTrailingSlashes(path);
  // The root gives an empty location with no folder, which AttributeSpan maps to the header's
  // attribute file.
  if (FolderPathNames(normalized).empty()) return {};  // the root
  SplitPathResult split = SplitPath(normalized);
  FolderRef folder = ResolveFolder(split.folder, false);
  if (!folder || folder->Find(split.name, false) == nullptr) {
    ThrowStorageError(zt_errors::kInfoObjectMissing, {path});
  }
  // The FolderRef moves into the result, so the folder stays open while the location is used.
  return {std::move(folder), split.name};
}

ZtAttributes TZtStructuredStorage::ReadAttributes(const std::string& path) {
  CheckInitialized();
  ObjectLocation location = LocateObject(path);
  const TZtStructuredFolderEntry* entry = nullptr;
  if (location.folder) {
    entry = location.folder->Find(location.name, true);
    // An object without an attribute file reads as empty attributes.
    if (entry == nullptr) return {};
  }
  const BlockSpan span = AttributeSpan(*header_, entry);
  std::vector<uint8_t> bytes = fat_->ReadObject(span.first, span.size);
  return ParseAttributes(bytes, path);
}

void TZtStructuredStorage::WriteAttributes(const std::string& path,
                                           const ZtAttributes& attributes) {
  CheckInitialized();
  ObjectLocation location = LocateObject(path);
  // The bytes are encoded before any block is allocated.
  std::vector<uint8_t> bytes = EncodeAttributes(attributes);
  const TZtStructuredFolderEntry* entry = nullptr;
  if (location.folder) {
    entry = location.folder->Find(location.name, true);
    if (entry == nullptr) {
      // An allocation or entry failure is reported as kCreateAttributesFailed, naming the data
      // file and the path.
      try {
        int32_t block = fat_->AllocateBlock();
        location.folder->AddEntry({location.name, fmt::kFlagAttributes, block, 0});
        FolderChanged(location.folder.get());
      } catch (const EZtStructuredStorage&) {
        ThrowStorageError(zt_errors::kCreateAttributesFailed, {data_file_, path});
      }
      entry = location.folder->Find(location.name, true);
    }
  }
  const BlockSpan span = AttributeSpan(*header_, entry);
  // A stack object not in streams_, so it takes no count of its own.
  TZtStructuredFile file(fat_.get(), stream_.get(), ZtObjectKind::kAttributes, location.name,
                         span.first, span.size);
  file.folder_ = location.folder.get();  // kept open by `location`
  // A size change goes to the attribute entry, or to the header's attribute size when folder_ is
  // null for the root.
  file.size_changed_ = [this](TZtStructuredFile& changed) { OnSizeChanged(changed); };
  file.Write(bytes.data(), bytes.size());
  // Truncating to the new encoding leaves no old bytes after shorter attributes.
  file.SetSize(static_cast<int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Compact

void TZtStructuredStorage::Reload(std::unique_ptr<DataStream> owned) {
  // The folders point into the old layers, so they go before new layers are built over the data.
  dirty_.clear();
  cache_.Clear();
  root_.reset();
  if (owned != nullptr) {
    owned_data_ = std::move(owned);
    data_ = owned_data_.get();
  }
  stream_ = std::make_unique<TZtStructuredStream>(data_);
  header_ = std::make_unique<TZtStructuredHeader>(stream_.get());
  fat_ = std::make_unique<TZtStructuredFAT>(stream_.get(), header_.get());
  try {
    // A failed load leaves the container uninitialized; the info objects in infos_ are kept.
    Load();
  } catch (...) {
    ReleaseAll();
    throw;
  }
}

void TZtStructuredStorage::WriteCompactedCopy(DataStream& out) {
  CheckInitialized();
  // Refused while any stream is open.
  if (!streams_.empty()) ThrowStorageError(zt_errors::kCompactWithOpenFiles);
  // Flushed first, so the data holds every entry list the copy will read.
  if (data_->IsWritable()) FlushFolders();
  // The copy reads every folder afresh from the data: loaded folders that nobody holds are
  // let go first, so their entries are not held twice (they are loaded again when needed).
  if (dirty_.empty() && !cache_.AnyAccessed()) cache_.Clear();
  // The whole data is viewed and copied without the free blocks.
  const std::unique_ptr<DataView> image = data_->ViewAll();
  WriteCompactedContainer(*fat_, *header_, image->Bytes(), out);
}

void TZtStructuredStorage::Compact() {
  CheckInitialized();
  if (!streams_.empty()) ThrowStorageError(zt_errors::kCompactWithOpenFiles);
  if (!data_->IsWritable()) ThrowStorageError(zt_errors::kCompactReadOnly);
  const CompactHook& hook = compact_hook_;

  // A caller's stream, or one without a file name, is compacted in memory and written back over
  // itself.
  if (owned_data_ == nullptr || data_file_.empty()) {
    // A caller's stream: build the copy in memory and write it over the stream.
    MemoryDataStream copy;
    WriteCompactedCopy(copy);
    if (hook) hook("copied");
    // The copy is written from position 0, then the size is cut to the copy's size.
    data_->WriteAt(0, copy.Bytes().data(), copy.Bytes().size());
    data_->SetSize(static_cast<int64_t>(copy.Bytes().size()));
    Reload(nullptr);
    return;
  }

  // Links are followed so the real file is replaced. The temporary file sits in the same folder,
  // so the rename stays within one folder.
  std::string target = ResolveLinkedFile(data_file_);
  TemporaryFile temporary = CreateTemporaryFile(FolderOfFile(target), "gss");
  try {
    WriteCompactedCopy(*temporary.stream);
    CopyFileMode(target, *temporary.stream);
    // The file mode is copied and the data flushed before the temporary file replaces the target.
    temporary.stream->Flush();
    // The hook sees "copied" after the copy is complete and before the data is replaced.
    if (hook) hook("copied");
    RenameOver(temporary.path, target);
  } catch (...) {
    // On any failure the temporary file is removed and the original data file is not replaced.
    RemoveFileQuietly(temporary.path);
    throw;
  }
  // The temporary file is the data file now; its open descriptor becomes the data stream, even
  // when the rename cannot be flushed (reported then).
  Reload(std::move(temporary.stream));
  // The folder holding the target is flushed so that the rename itself is stored.
  FlushFolderOf(target);
}

}  // namespace selvane
