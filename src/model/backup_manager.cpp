/*
 * Makes whole-file backups of the configuration store, and reads and writes the manager's own
 * settings document. A start-up backup copies the store to suffix 0 in a single call. A cycle
 * backup is split in two: PrepareCycleBackup advances the cycle number and keeps the store under a
 * temporary name, then CommitCycleBackup or AbandonCycleBackup runs once the store's replacement
 * has succeeded or failed. Both kinds of backup are written under the .new name, then renamed over
 * the numbered file and followed by a sync of the folder. Every failure goes through Fail, which
 * records the detail text before SetResult builds the result message from it.
 */
#include "model/backup_manager.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "common/text_routines.h"
#include "model/backup_format.h"
#include "model/document.h"
#include "model/result_text.h"
#include "platform/file.h"

namespace selvane {
namespace {

namespace fmt = backup_format;

constexpr std::string_view kGroup = "Backup Manager";
constexpr std::string_view kStartUpSuffix = "0";
// Appended to a backup's name while it is being made.
constexpr std::string_view kTemporarySuffix = ".new";

}  // namespace

// The value is stored and its validity reported even when it is invalid, but only a real change
// marks the manager modified.
bool TOVNBackupManager::SetFolder(std::string_view folder) {
  if (Folder.Value != folder) modified_ = true;
  Folder.Value = folder;
  return Folder.IsValid();
}

bool TOVNBackupManager::SetCycle(int32_t cycle) {
  if (Cycle.Value != cycle) modified_ = true;
  Cycle.Value = cycle;
  return Cycle.IsValid();
}

bool TOVNBackupManager::SetOnStart(bool on) {
  if (OnStart.Value != on) modified_ = true;
  OnStart.Value = on;
  return true;
}

// The detail must be recorded first, because SetResult takes its message text from the recorded
// stream error.
bool TOVNBackupManager::Fail(int32_t code, std::string_view detail) {
  NoteStreamError(detail);
  return SetResult(code);
}

std::string TOVNBackupManager::BackupPath(std::string_view suffix) const {
  const std::string fileName = std::filesystem::path(store_path_).filename().string();
  return JoinPath(Folder.Value, JoinExtension(fileName, suffix));
}

// A non-start-up call runs both halves of a cycle backup back to back, so nothing can abandon it
// between them.
bool TOVNBackupManager::BackupStore(const std::string& storePath, bool startUp) {
  if (!startUp) return PrepareCycleBackup(storePath) && CommitCycleBackup();
  SetResult(0);
  store_path_ = storePath;
  std::error_code ignored;
  // The error code is ignored, so a store whose type cannot be checked counts as missing.
  if (!std::filesystem::is_regular_file(storePath, ignored)) {
    return Fail(kBackupResultMissingStore, storePath);
  }
  // The .0 backup is replaced on every start-up backup.
  last_backup_path_ = BackupPath(kStartUpSuffix);
  const std::string temporary = last_backup_path_ + std::string(kTemporarySuffix);
  std::error_code error;
  // KeepStoreAs has already set the result, so its failure is returned as it stands, after the
  // partial temporary file is removed.
  if (!KeepStoreAs(temporary, false)) {
    RemoveFile(temporary, ignored);
    return false;
  }
  // The rename replaces the previous .0 in one step, so a .0 backup exists throughout; the folder
  // sync makes the rename last.
  if (!RenameFile(temporary, last_backup_path_, error) || !SyncFolder(Folder.Value, error)) {
    RemoveFile(temporary, ignored);
    return Fail(kBackupResultBackupError, error.message());
  }
  return true;
}

bool TOVNBackupManager::PrepareCycleBackup(const std::string& storePath) {
  SetResult(0);
  AbandonCycleBackup();
  store_path_ = storePath;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(storePath, ignored)) {
    return Fail(kBackupResultMissingStore, storePath);
  }
  // Saved so that AbandonCycleBackup can take back the number and the modified flag.
  previous_last_ = last_;
  previous_modified_ = modified_;
  // Cycle 5 takes last_ from 0 to 1, from 3 to 4 and from 5 back to 1; a last_ of 7, left over
  // from a larger cycle, also restarts at 1.
  last_ = last_ < 1 || last_ >= Cycle.Value ? 1 : last_ + 1;
  // Modified so that the new number is saved with the replacement store.
  modified_ = true;
  last_backup_path_ = BackupPath(std::to_string(last_));
  pending_path_ = last_backup_path_ + std::string(kTemporarySuffix);
  // The store file is only ever replaced whole, never changed in place, so a link to it keeps
  // its contents as they are now.
  if (!KeepStoreAs(pending_path_, true)) {
    // The failure's code and text are put back after AbandonCycleBackup removes the partial
    // temporary file and restores the cycle number.
    const int32_t code = ResultCode();
    const std::string text = StreamError();
    AbandonCycleBackup();
    NoteStreamError(text);
    return SetResult(code);
  }
  return true;
}

bool TOVNBackupManager::CommitCycleBackup() {
  std::error_code error;
  // Either nothing was prepared or the backup was already committed; both count as success without
  // touching a file.
  if (pending_path_.empty()) return true;
  if (!RenameFile(pending_path_, last_backup_path_, error) || !SyncFolder(Folder.Value, error)) {
    return Fail(kBackupResultBackupError, error.message());
  }
  // Cleared only on success, so after a failed rename the temporary file stays pending for
  // AbandonCycleBackup to remove.
  pending_path_.clear();
  return true;
}

void TOVNBackupManager::AbandonCycleBackup() {
  // Restores only when a backup is pending, so a second call, or a call after a commit, changes
  // nothing.
  if (pending_path_.empty()) return;
  std::error_code ignored;
  RemoveFile(pending_path_, ignored);
  pending_path_.clear();
  last_ = previous_last_;
  modified_ = previous_modified_;
}

void TOVNBackupManager::RemoveInterruptedBackups(const std::string& storePath) const {
  std::error_code ignored;
  const std::string prefix = std::filesystem::path(storePath).filename().string() + ".";
  // Errors are ignored, so an unreadable folder removes nothing; names must start with the store's
  // file name and a dot, and end in .new.
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Value.str(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(kTemporarySuffix)) {
      RemoveFile(entry.path().string(), ignored);
    }
  }
}

bool TOVNBackupManager::KeepStoreAs(const std::string& path, bool link) {
  // A leftover of an interrupted backup may stand in the way.
  std::error_code error;
  if (!RemoveFile(path, error)) return Fail(kBackupResultBackupError, error.message());
  // Only cycle backups try a hard link; if linking fails, the code falls through to a full copy.
  if (link && LinkFile(store_path_, path, error)) return true;
  TFile source = OpenFile(store_path_, FileOpening{}, error);
  if (!source.IsOpen()) return Fail(kBackupResultSourceError, error.message());
  FileOpening creating;
  creating.access = FileOpening::Access::kWrite;
  creating.create = true;
  // Exclusive creation cannot meet an old file here, because the path was removed above; the copy
  // is readable by its owner only.
  creating.exclusive = true;
  creating.permissions = 0600;
  TFile backup = OpenFile(path, creating, error);
  if (!backup.IsOpen()) return Fail(kBackupResultBackupError, error.message());

  std::error_code ignored;
  // On failure file_size gives the largest uintmax_t, so the length check below then fails; the
  // check also catches a store that changed length during the copy.
  const auto size = std::filesystem::file_size(store_path_, ignored);
  std::array<char, 1 << 16> buffer{};
  uintmax_t copied = 0;
  // Copies 64 KiB at a time at the running offset, stopping at the first read that returns no
  // bytes.
  for (;;) {
    std::size_t got = 0;
    std::size_t put = 0;
    const auto at = static_cast<int64_t>(copied);
    if (!source.ReadAt(at, buffer.data(), buffer.size(), got, error)) {
      return Fail(kBackupResultCopyError, error.message());
    }
    if (got == 0) break;
    if (!backup.WriteAt(at, buffer.data(), got, put, error)) {
      return Fail(kBackupResultCopyError, error.message());
    }
    copied += got;
  }
  if (copied != size) return Fail(kBackupResultCopyError, "Incomplete Copy");
  // Synced before closing, so the copy is on disk before the caller renames it.
  if (!backup.Sync(error) || !backup.Close(error)) {
    return Fail(kBackupResultCopyError, error.message());
  }
  return true;
}

bool TOVNBackupManager::IsModified() const {
  return modified_ || Folder.IsModified() || Cycle.IsModified() || OnStart.IsModified();
}

bool TOVNBackupManager::LoadFromStream(std::istream& in, TOVNEditList* directory) {
  try {
    // Any fault in the document is thrown; its text becomes the stream error under result 20, and
    // modified_ is cleared only on success.
    ReadDocument(in, directory);
  } catch (const std::exception& e) {
    return Fail(kBackupResultStreamError, e.what());
  }
  modified_ = false;
  return SetResult(0);
}

void TOVNBackupManager::ReadDocument(std::istream& in, TOVNEditList* directory) {
  DocumentRoot root(fmt::kRoot, fmt::kRootCodes);
  DocumentSection general;
  // The settings of the general element: every one is required, and listed when read.
  struct Setting {
    DocumentItem row;
    bool read = false;
  };
  Setting settings[] = {
      {{fmt::kFolder, &Folder, true}}, {{fmt::kCycle, &Cycle}}, {{fmt::kStartup, &OnStart}}};
  const auto rootAttribute = [this](const std::string& name, const std::string& value) {
    return name == fmt::kVersion && ReadItem(Version, value);
  };
  const auto generalAttribute = [&](const std::string& name, const std::string& value) {
    // Last goes straight into last_ and is not added to the directory.
    if (name == fmt::kLast) return ParseInt32(value, last_);
    for (Setting& setting : settings) {
      if (setting.row.name != name) continue;
      if (!ReadItem(*setting.row.item, value, setting.row.freeText)) return false;
      setting.read = true;
      if (directory != nullptr) AddEditItem(*directory, kGroup, name, *setting.row.item);
      return true;
    }
    // An unknown attribute name, or a value that fails to read, returns false to ReadAttributes,
    // which was given the kBadGeneral code.
    return false;
  };
  const bool declared =
      ReadDocumentLines(in, fmt::kDeclarationCodes, [&](const DocumentElement& e) {
        if (root.Read(e, rootAttribute)) return;
        if (e.name != fmt::kGeneral || e.closing) throw SelvaneError(fmt::kUnknownElement);
        // Open receives the code used for a second General element.
        general.Open(fmt::kSecondGeneral);
        ReadAttributes(e.attributes, fmt::kBadGeneral, generalAttribute);
      });
  const bool allRead = std::all_of(std::begin(settings), std::end(settings),
                                   [](const Setting& setting) { return setting.read; });
  // The document is incomplete without the declaration, a complete root, a General element and all
  // three settings.
  if (!declared || !root.Complete() || !general.Opened() || !allRead) {
    throw SelvaneError(fmt::kIncomplete);
  }
}

bool TOVNBackupManager::SaveToStream(std::ostream& out, TOVNEditList* directory) {
  try {
    DocumentWriter writer(out);
    // The next version text is written now, but it is committed only after the whole document is
    // written.
    const std::string version = Version.NextVersionText();
    writer.Begin(fmt::kComment);
    writer.Attribute(fmt::kVersion, version).Open(fmt::kRoot);
    // The attributes are collected first, then written on the empty General element one level
    // inside the root.
    writer.Item(fmt::kFolder, Folder, true)
        .Item(fmt::kStartup, OnStart)
        .Item(fmt::kCycle, Cycle)
        .Attribute(fmt::kLast, last_)
        .Empty(fmt::kGeneral, 1);
    writer.Close(fmt::kRoot);
    writer.Finish();
  } catch (const std::exception& e) {
    return Fail(kBackupResultStreamError, e.what());
  }
  // The settings are committed only after a successful write, so a failed save leaves IsModified
  // true.
  if (directory != nullptr) Register(*directory);
  Folder.Commit();
  Cycle.Commit();
  OnStart.Commit();
  Version.Commit();
  modified_ = false;
  return SetResult(0);
}

void TOVNBackupManager::Register(TOVNEditList& directory) {
  AddEditItem(directory, kGroup, fmt::kFolder, Folder);
  AddEditItem(directory, kGroup, fmt::kStartup, OnStart);
  AddEditItem(directory, kGroup, fmt::kCycle, Cycle);
}

bool TOVNBackupManager::SetResult(int32_t code) {
  static constexpr ResultMessage kMessages[] = {
      {0, kOperationSuccessful},
      {kBackupResultMissingStore, "Unable To Locate ", true},
      {kBackupResultStreamError, "Backup Manager Stream Error - ", true},
      {kBackupResultSourceError, "Source Stream Error = ", true},
      {kBackupResultBackupError, "Backup Stream Error = ", true},
      {kBackupResultCopyError, "Stream Copy Error = ", true},
  };
  // A missing store is named by its path; every other failure by its stream error.
  return KeepResult(code, kMessages,
                    code == kBackupResultMissingStore ? store_path_ : StreamError());
}

}  // namespace selvane
