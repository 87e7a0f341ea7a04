#pragma once
// TOVNSelvaneScheduler: the one object through which the daemon, the configuration utility and
// every other reader of the store reach the whole configuration. It owns the queue manager, the
// access rights, the event log writer and the backup manager from activation to deactivation,
// loads them from the store "SelvaneScheduler.SSA" (a structured-storage container of
// enciphered documents) together with its journal "SelvaneScheduler.SSJ", and writes back what
// changed.
//
// A save appends the documents it changed to the journal and flushes them (one small write,
// whatever the store's size). A checkpoint folds the journal into a new store file, built in
// memory and put in place with one rename, so the file on disk is always a whole store; the
// store being replaced is kept as the next cycle backup. Checkpoints happen at activation, when
// the journal passes a quarter of the store's size (at least kCheckpointFloor bytes) and at a
// save that deactivates. Activation replays the journal's committed records, so every program
// sees every acknowledged change.
// When a checkpoint fails, the journal still holds every acknowledged change:
// - one that cannot make its cycle backup (a backup folder removed or not writable) goes on
//   without it, with one warning for as long as that lasts and one event when a backup is made
//   again;
// - one that fails before the rename is tried again by a later save once the journal has grown
//   by a step that doubles with each failure (from a sixteenth of the threshold up to the
//   threshold), so that saves do not each pay for a checkpoint;
// - one whose rename fails leaves every later change refused, with the cause, and logs one
//   event; a change is tried again (straight into a new store file) once a wait that doubles
//   from one second up to 64 seconds has passed, and an explicit Checkpoint or a save that
//   deactivates tries at once.
// How the core library reports failure, the one rule of every function in it: an operation that
// fails sets ResultCode and ResultText (SetResult, the code's message followed by the cause), logs
// "Failed SelvaneScheduler Initialization - " and the text, and throws SelvaneError carrying
// ResultText (Fail); a change refused while the store file cannot be replaced is thrown the same
// way but logged only once, by the event that began the refusals. TrySave alone answers instead:
// false with that text, for the callers that report a failed save themselves (the request
// handling and the scan). What the owned records report (false with their result text,
// model/result_text.h) and what the store throws (store/structured_storage.h) becomes the cause
// of one of the codes below; nothing else is thrown out of the object, and no function throws an
// error in order to catch it itself. Queries do not fail.
// Used from one thread at a time (the daemon's event loop, the utility's window thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "crypto/blowfish_envelope.h"
#include "model/access_rights.h"
#include "model/backup_manager.h"
#include "model/edit_items.h"
#include "model/logging_manager.h"
#include "model/queue_manager.h"
#include "platform/file_lock.h"
#include "store/store_journal.h"

namespace selvane {

class TZtStructuredStorage;
class MemoryDataStream;

// Result codes of the application object.
namespace scheduler_result {
inline constexpr int32_t kMissing = 2;
inline constexpr int32_t kEventLogFailed = 10;
inline constexpr int32_t kDefaultRightsFailed = 11;
inline constexpr int32_t kDefaultManagerFailed = 12;
inline constexpr int32_t kDefaultBackupFailed = 13;
inline constexpr int32_t kBackupFailed = 15;
inline constexpr int32_t kRightsInvalid = 21;
inline constexpr int32_t kManagerInvalid = 22;
inline constexpr int32_t kBackupInvalid = 23;
inline constexpr int32_t kQueueInvalid = 24;
inline constexpr int32_t kTaskOpenFailed = 25;
inline constexpr int32_t kRightsSaveFailed = 31;
inline constexpr int32_t kManagerSaveFailed = 32;
inline constexpr int32_t kBackupSaveFailed = 33;
inline constexpr int32_t kQueueSaveFailed = 34;
inline constexpr int32_t kTaskSaveFailed = 35;
inline constexpr int32_t kStoreInitFailed = 60;
inline constexpr int32_t kDeleteFailed = 61;
inline constexpr int32_t kFolderFailed = 62;
inline constexpr int32_t kJournalFailed = 67;
inline constexpr int32_t kCompactFailed = 68;
inline constexpr int32_t kNotConfigured = 98;
inline constexpr int32_t kNoDataFolder = 99;
}  // namespace scheduler_result

inline constexpr std::string_view kStoreFileName = "SelvaneScheduler.SSA";
// The smallest journal that a save folds into the store.
inline constexpr uint64_t kCheckpointFloor = 1u << 20;
using file_lock::kConfigLockFileName;
using file_lock::kUpdateLockFileName;
inline constexpr std::string_view kConfigAppletUserId = "Config Applet";

class TOVNSelvaneScheduler {
 public:
  enum class Program { kService, kConfigUtility };

  // Determines the data folder (the platform's, unless one is given) and the store path; does
  // not touch the store.
  explicit TOVNSelvaneScheduler(Program program, std::string dataFolder = {});
  TOVNSelvaneScheduler(const TOVNSelvaneScheduler&) = delete;
  TOVNSelvaneScheduler& operator=(const TOVNSelvaneScheduler&) = delete;
  ~TOVNSelvaneScheduler();

  // Loads everything from the store; with `createMissing`, documents that are not found are
  // created with default contents. `directory`, when given, lists the settings read and
  // written for editing. Throws SelvaneError with the result text on failure (after logging
  // it).
  void Activate(bool createMissing, TOVNEditList* directory = nullptr);
  // Makes what changed durable in the journal (nothing at all when nothing changed), folds the
  // journal into the store when it has grown past its threshold or when deactivating, then
  // deactivates when asked. Throws SelvaneError with the result text on failure; a change whose
  // save failed is written again by the next save.
  void Save(bool deactivate);
  // Save(false) without throwing: false, with the result text in `cause`, when it failed.
  bool TrySave(std::string& cause);
  // Folds the journal and whatever else changed into a new store file now, keeping the file it
  // replaces as the next cycle backup, and empties the journal. Throws SelvaneError with the
  // result text on failure.
  void Checkpoint();
  // Logs the end event and frees the owned parts.
  void Deactivate();

  // What the daemon's metrics hear of saves: each journal record made durable (the seconds its
  // append and flush took) and each checkpoint written (the seconds it took). Either may be
  // empty.
  struct StoreObserver {
    std::function<void(double seconds)> appended;
    std::function<void(double seconds)> checkpointed;
  };
  void SetStoreObserver(StoreObserver observer) { store_observer_ = std::move(observer); }

  bool Running() const { return running_; }
  // Number of queues with a running task.
  int32_t RunningQueueCount() const;
  // Whether anything would be written by Save.
  bool IsModified() const;
  // Why every change is refused (the store file cannot be replaced); empty when none is.
  const std::string& ChangesRefused() const { return replace_failure_; }

  // The owned parts. REQUIRES: Activate was called (they exist until Deactivate).
  TOVNQueueManager& QueueManager() { return *manager_; }
  // The tasks a queue may hold, for this activation and every later one.
  void SetMaxTasksPerQueue(int32_t tasks);
  // Where runs leave their fail semaphores from the next activation on; empty: the data folder.
  void SetFailSemaphoreFolder(std::string folder) { fail_folder_ = std::move(folder); }
  // The secret fail semaphores are named with, from the next activation on; empty: a random
  // one of this process, which a restart forgets.
  void SetFailSemaphoreKey(std::string key) { fail_key_ = std::move(key); }
  TOVNAccessRights& AccessRights() { return *rights_; }
  TOVNLoggingManager& Log() { return *log_; }
  // The event log writer from the start of an activation, failed or not, until Deactivate;
  // nullptr otherwise.
  TOVNLoggingManager* EventLog() { return log_.get(); }
  TOVNBackupManager& Backup() { return *backup_; }
  // The key of the store's documents and of the batch block. REQUIRES: Activate succeeded.
  const BlowfishKey& StoreKey() const { return *store_key_; }

  // The context of the object's own events: the system context, or "Config Applet" as user
  // id in the configuration utility.
  const TOVNLogContext& LogContext() const { return context_; }
  const std::string& DataFolder() const { return data_folder_; }
  const std::string& StorePath() const { return store_path_; }
  std::string JournalPath() const;
  // Bytes in the journal, and the size past which a save folds it into the store.
  uint64_t JournalSize() const { return journal_ != nullptr ? journal_->Size() : 0; }
  uint64_t CheckpointThreshold() const;

  int32_t ResultCode() const { return result_code_; }
  const std::string& ResultText() const { return result_text_; }
  const std::string& ErrorDetail() const { return error_detail_; }
  // After a failed activation that could not load the store: which document is at fault (when
  // one is), which backup files exist and how to put one back; empty after any other result.
  std::string LoadFailureAdvice() const;

 private:
  struct OpenStore;

  void CreateParts(TOVNEditList* directory);
  // Writes an event of the object's own; false when it could not be written.
  bool LogCoreEvent(const EventEntry& event, std::string_view rest = {});
  struct RootDocument;

  // Loads the records from the store in their order, creating what is missing with
  // `createMissing`, and logs each step.
  void LoadAll(OpenStore& store, bool createMissing, TOVNEditList* directory);
  // Reads a root document or, when it is missing and may be created, writes its default.
  void LoadRootDocument(OpenStore& store, bool createMissing, const RootDocument& document);
  // The folders of queue and task documents, those that are missing.
  void CreateStoreFolders(OpenStore& store);
  // Every queue's document and then its tasks' documents, in list order.
  void LoadQueues(OpenStore& store);
  // What a save collects: the documents that changed, with a task list's changes recorded as a
  // list edit when its queue's settings did not change (for the journal) or as its queue's
  // whole document (for a store file); or every document.
  enum class Collect { kChangesAndListEdits, kChanges, kEverything };
  // The documents `how` asks for and the removals of the task documents purged, enciphered.
  JournalRecord CollectChanges(Collect how);
  // After a save is stored: drops the task entries it stored as purged.
  void DropPurged();
  // The queue document at `path`, read from its enciphered bytes `stored`, with `edit` applied.
  std::string EditQueueDocument(const std::string& path, const std::string& stored,
                                const JournalListEdit& edit);
  // Applies the journal's records when it belongs to the store file's checkpoint, and leaves
  // the journal ready for appending then; a journal of an older checkpoint is left to be
  // emptied. Fails for a journal of another store or of a later checkpoint. Returns the
  // number of records applied.
  std::size_t ReplayJournal(OpenStore& store);
  // Brings the journal in step with the store file before a record is appended: finishes a
  // replacement of the store file whose folder flush failed, then empties the journal for the
  // current checkpoint; or settles a journal that may still hold a refused record. Fails (code
  // kJournalFailed) when a step fails.
  void ReadyJournal();
  // Frees the journal object; one left unsettled leaves its acknowledged end for the next
  // activation in this process (ReplayJournal).
  void ForgetJournal();
  // Folds the journal and what changed (everything with `all`) into a new store file and
  // empties the journal.
  void WriteCheckpoint(bool all);
  // After a failed checkpoint that a save asked for: the journal size at which the next is tried.
  void DeferCheckpoint();
  void RemoveOrphanTaskDocuments(OpenStore& store);
  std::unique_ptr<OpenStore> Open(bool createMissing);
  // Opens the container over the store's bytes and reads its identity and checkpoint.
  void LoadStoreAttributes(OpenStore& store);
  // Writes the container as the store file of the next checkpoint and renames it into place,
  // then commits the prepared cycle backup. The journal is then to be emptied (ReadyJournal).
  void Close(OpenStore& store);
  // After the store file's rename failed with `error`: starts or continues refusing changes and
  // refuses this one.
  [[noreturn]] void StoreNotReplaced(const std::error_code& error);
  // Refuses a change while the store file cannot be replaced, without another event.
  [[noreturn]] void RefuseChange();
  // A cycle or start-up backup failed with `text`, or one was made: the warning once for each
  // time backups stop, and the event when they are made again.
  void NoteBackupFailed(const std::string& text);
  void NoteBackupMade();
  // The plain text of the stored document at `path`; fails with `failCode` when it cannot be
  // read or deciphered.
  std::string ReadDocument(OpenStore& store, const std::string& path, int32_t failCode);
  // The plain text of the document at `path` from its enciphered bytes; throws SelvaneError
  // with the cause (preceded by the path with kYes: a reader that names the failed document
  // itself gives kNo).
  enum class PathInError { kNo, kYes };
  std::string DecipheredDocument(const std::string& path, const std::string& enciphered,
                                 PathInError named = PathInError::kYes) const;
  void WriteDocument(OpenStore& store, const std::string& path, const std::string& text);
  [[noreturn]] void Fail(int32_t code, const std::string& detail);
  bool SetResult(int32_t code);

  Program program_;
  std::string data_folder_;
  std::string store_path_;
  TOVNLogContext context_;
  std::unique_ptr<TOVNLoggingManager> log_;
  std::unique_ptr<TOVNAccessRights> rights_;
  std::unique_ptr<TOVNQueueManager> manager_;
  int32_t max_tasks_per_queue_ = TOVNQueueManager::kDefaultMaxTasksPerQueue;
  std::string fail_folder_;
  std::string fail_key_;
  std::unique_ptr<TOVNBackupManager> backup_;
  std::unique_ptr<BlowfishKey> store_key_;
  std::unique_ptr<TStoreJournal> journal_;
  // The store file's identity and checkpoint number, which its journal must carry.
  std::optional<StoreIdentity> identity_;
  uint64_t checkpoint_ = 0;
  // The journal holds nothing that the store file lacks (it belongs to an older checkpoint, or
  // has no header) and is to be emptied for checkpoint_ before its next record. Only a journal
  // known to be so is ever emptied.
  bool journal_stale_ = false;
  // The store file was renamed into place but its folder could not be flushed: the journal
  // keeps its records until the rename is known durable.
  bool replacement_unflushed_ = false;
  // The activation made documents or folders that the store file lacked.
  bool defaults_written_ = false;
  // The acknowledged end of a journal left unsettled by the last activation, for the next.
  std::optional<TStoreJournal::AcknowledgedEnd> unsettled_journal_;
  // Why the journal was refused at the last activation, for the advice, and the system's error
  // when it could not be opened or read.
  enum class JournalProblem {
    kNone,
    kOtherStore,
    kLaterCheckpoint,
    kUnopenable
  } journal_problem_ = JournalProblem::kNone;
  std::error_code journal_error_;
  // Cycle backups are failing; the warning was logged.
  bool backup_failing_ = false;
  // After failed checkpoints asked for by saves: the journal size from which the next is tried,
  // and the step that doubles with each failure (0 and 0: at the threshold).
  uint64_t checkpoint_retry_size_ = 0;
  uint64_t checkpoint_retry_step_ = 0;
  // While the store file cannot be replaced: the refusal's cause, and when (steady clock,
  // milliseconds) a change may try again after how long a wait.
  std::string replace_failure_;
  int64_t replace_retry_at_ = 0;
  int64_t replace_retry_wait_ = 0;
  uint64_t store_size_ = 0;
  TOVNEditList* directory_ = nullptr;
  bool running_ = false;
  // After a save that failed part way, the next save writes every document again (in a
  // checkpoint).
  bool rewrite_all_ = false;
  int32_t result_code_ = 0;
  std::string result_text_;
  std::string error_detail_;
  // The store document being read when the activation failed.
  std::string failed_document_;
  StoreObserver store_observer_;
};

}  // namespace selvane
