#pragma once
// TOVNBackupManager: whole-file backups of the configuration store. When the store file is
// replaced (at each checkpoint) a cycle backup rotates through .1 to .N (N the backup cycle): a
// hard link to the file being replaced, or a copy where linking fails; a start-up backup copies
// the store to .0. Its own settings are stored as its backup manager document.
// A backup is first made under a temporary name and then renamed over the numbered file, so a
// backup never disappears before its successor exists. A cycle backup is prepared before the
// store file is replaced and committed only once the replacement has happened: a failed
// replacement abandons it, so no numbered backup is ever the live store file.
// Not thread-safe.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "items/catalogue.h"
#include "model/edit_items.h"
#include "model/result_text.h"

namespace selvane {

// Result codes of the backup manager.
inline constexpr int32_t kBackupResultMissingStore = 2;
inline constexpr int32_t kBackupResultStreamError = 20;
inline constexpr int32_t kBackupResultSourceError = 21;
inline constexpr int32_t kBackupResultBackupError = 22;
inline constexpr int32_t kBackupResultCopyError = 23;

class TOVNBackupManager : public TRecordResult {
 public:
  TOVNBackupManager() = default;
  TOVNBackupManager(const TOVNBackupManager&) = delete;
  TOVNBackupManager& operator=(const TOVNBackupManager&) = delete;

  TOVNBackupFolder Folder;
  TOVNBackupCycle Cycle;
  TOVNBackupOnStart OnStart;
  TOVNFileVersionNumber Version;

  bool SetFolder(std::string_view folder);
  bool SetCycle(int32_t cycle);
  bool SetOnStart(bool on);

  // Backs the store file up in the backup folder: a copy to ".0" for a start-up backup, else a
  // link (a copy where linking fails) to the next number of the cycle (which marks the manager
  // modified). The backup is flushed to disk.
  bool BackupStore(const std::string& storePath, bool startUp);
  // The two halves of a cycle backup around a replacement of the store file. Prepare takes the
  // next cycle number (marking the manager modified, so the number is stored with the new store
  // file) and keeps the current store file under a temporary name beside the backups. Commit
  // (once the store file was replaced) renames it to its numbered name; Abandon (when the
  // replacement failed) removes it and takes the cycle number back. Both do nothing when no
  // backup is prepared.
  bool PrepareCycleBackup(const std::string& storePath);
  bool CommitCycleBackup();
  void AbandonCycleBackup();
  // Removes temporary backups that an interrupted backup left in the backup folder.
  void RemoveInterruptedBackups(const std::string& storePath) const;
  int32_t LastCycle() const { return last_; }
  // The path of the backup file that `BackupStore` wrote last.
  const std::string& LastBackupPath() const { return last_backup_path_; }

  bool IsModified() const;
  bool LoadFromStream(std::istream& in, TOVNEditList* directory = nullptr);
  bool SaveToStream(std::ostream& out, TOVNEditList* directory = nullptr);
  bool SetResult(int32_t code);

 private:
  void ReadDocument(std::istream& in, TOVNEditList* directory);
  void Register(TOVNEditList& directory);
  bool Fail(int32_t code, std::string_view detail);

  // Copies (or, for a cycle backup, links) the store file to `path`, flushed.
  bool KeepStoreAs(const std::string& path, bool link);
  // The numbered backup file of `suffix`, and the temporary name it is made under.
  std::string BackupPath(std::string_view suffix) const;

  int32_t last_ = 0;
  // While a cycle backup is prepared: the number before it and its temporary file.
  int32_t previous_last_ = 0;
  bool previous_modified_ = false;
  std::string pending_path_;
  std::string store_path_;
  std::string last_backup_path_;
  bool modified_ = false;
};

}  // namespace selvane
