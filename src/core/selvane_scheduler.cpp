#include "core/selvane_scheduler.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/text_routines.h"
#include "crypto/store_key.h"
#include "model/purging.h"
#include "model/result_text.h"
#include "platform/data_folder.h"
#include "platform/file.h"
#include "store/data_stream.h"
#include "store/file_system.h"
#include "store/structured_file_info.h"
#include "store/structured_storage.h"

namespace selvane {
namespace {

namespace code = scheduler_result;

constexpr std::string_view kRightsPath = "\\SelvaneScheduler.ACR";
constexpr std::string_view kManagerPath = "\\SelvaneScheduler.QMC";
constexpr std::string_view kBackupPath = "\\SelvaneScheduler.BMC";
constexpr std::string_view kQueuesFolder = "\\Queues";
constexpr std::string_view kTasksFolder = "\\Tasks";
constexpr std::string_view kArchiveFolder = "\\Archive";
// The storage attributes that tie the store file to its journal.
constexpr std::string_view kIdentityAttribute = "StoreIdentity";
constexpr std::string_view kCheckpointAttribute = "Checkpoint";
constexpr std::string_view kInvalidFormat =
    "Invalid Format For SelvaneScheduler Configuration File";

// The message of each result code, followed by the failure's detail where the row says so.
constexpr ResultMessage kResultMessages[] = {
    {0, kOperationSuccessful},
    {code::kMissing, "Unable To Locate ", true},
    {code::kEventLogFailed, "Unable To Write The Event Log - ", true},
    {code::kDefaultRightsFailed, "Failed Default Access Rights Create - ", true},
    {code::kDefaultManagerFailed, "Failed Default Queue Manager Create - ", true},
    {code::kDefaultBackupFailed, "Failed Default Backup Manager Create - ", true},
    {code::kBackupFailed, "Failed Configuration Backup - ", true},
    {code::kRightsInvalid, "Failed Access Rights Validation - ", true},
    {code::kManagerInvalid, "Failed Queue Manager Validation - ", true},
    {code::kBackupInvalid, "Failed Backup Manager Validation - ", true},
    {code::kQueueInvalid, "Failed Queue Details Validation - ", true},
    {code::kTaskOpenFailed, "Failed Task Details Read - ", true},
    {code::kRightsSaveFailed, "Failed Access Rights Save - ", true},
    {code::kManagerSaveFailed, "Failed Queue Manager Save - ", true},
    {code::kBackupSaveFailed, "Failed Backup Manager Save - ", true},
    {code::kQueueSaveFailed, "Failed Queue Details Save - ", true},
    {code::kTaskSaveFailed, "Failed Task Details Save - ", true},
    {code::kStoreInitFailed, "Failed SSA Initialization - ", true},
    {code::kDeleteFailed, "Failed SSA Delete Operation - ", true},
    {code::kFolderFailed, "Failed SSA Folder Creation - ", true},
    {code::kJournalFailed, "Failed SSA Journal Write - ", true},
    {code::kCompactFailed, "Failed SSA Compact - ", true},
    {code::kNotConfigured, "SelvaneScheduler not configured - run SelvaneSchedCfg"},
    {code::kNoDataFolder, "System Root Folder Not Defined"},
};
// The application object's message for a code without a row (the records say "Condition").
constexpr std::string_view kUndefinedCode = "Undefined Error Code";

// The access rights list the IP security switch for editing above this level.
constexpr int32_t kEditLevel = 5;
constexpr int32_t kBackupCycle = 3;
// The first and the longest wait (milliseconds) before a change tries again to replace a store
// file that could not be replaced.
constexpr int64_t kFirstReplaceRetry = 1000;
constexpr int64_t kLongestReplaceRetry = 64000;

// A save writes the new store to a temporary file beside it, this prefix and six characters
// (backups have one or two digits there), then renames it over the store.
const std::string kTemporaryPrefix = std::string(kStoreFileName) + ".";
constexpr std::size_t kTemporarySuffixSize = 6;

// Removes the temporary files of saves that were killed before their rename. Only the holder
// of the configuration lock saves, and it is the one activating, so none of them is in use.
void RemoveInterruptedSaves(const std::string& dataFolder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name.size() == kTemporaryPrefix.size() + kTemporarySuffixSize &&
        name.starts_with(kTemporaryPrefix) && entry.is_regular_file(ignored)) {
      RemoveFileQuietly(entry.path().string());
    }
  }
}

std::string InFolder(std::string_view folder, const std::string& name) {
  return std::string(folder) + "\\" + name;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::error_code error;
  const TFile file = OpenFile(path, FileOpening{}, error);
  int64_t size = 0;
  std::vector<uint8_t> bytes;
  if (file.IsOpen() && file.Size(size, error)) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    if (file.ReadAt(0, bytes.data(), bytes.size(), done, error) && done == bytes.size()) {
      return bytes;
    }
  }
  throw SelvaneError("Cannot read \"" + path + "\"");
}

// Abandons a prepared cycle backup when it goes out of scope before Keep, as a failure leaves it.
class CycleBackupGuard {
 public:
  explicit CycleBackupGuard(TOVNBackupManager& backup) : backup_(backup) {}
  CycleBackupGuard(const CycleBackupGuard&) = delete;
  CycleBackupGuard& operator=(const CycleBackupGuard&) = delete;
  ~CycleBackupGuard() {
    if (!kept_) backup_.AbandonCycleBackup();
  }
  void Keep() { kept_ = true; }

 private:
  TOVNBackupManager& backup_;
  bool kept_ = false;
};

}  // namespace

// The store while it is open: the container over an in-memory copy of the file.
struct TOVNSelvaneScheduler::OpenStore {
  explicit OpenStore(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

  MemoryDataStream data;
  TZtStructuredStorage container;
  // Read from a store file (not made new).
  bool existed = false;
};

TOVNSelvaneScheduler::TOVNSelvaneScheduler(Program program, std::string dataFolder)
    : program_(program),
      data_folder_(dataFolder.empty() ? selvane::DataFolder() : std::move(dataFolder)),
      context_(SystemLogContext()) {
  if (!data_folder_.empty()) store_path_ = JoinPath(data_folder_, kStoreFileName);
  if (program_ == Program::kConfigUtility) context_.UserId = kConfigAppletUserId;
}

TOVNSelvaneScheduler::~TOVNSelvaneScheduler() {
  if (running_) Deactivate();
}

void TOVNSelvaneScheduler::SetMaxTasksPerQueue(int32_t tasks) {
  max_tasks_per_queue_ = tasks;
  if (manager_ != nullptr) manager_->SetMaxTasksPerQueue(tasks);
}

void TOVNSelvaneScheduler::CreateParts(TOVNEditList* directory) {
  log_ = std::make_unique<TOVNLoggingManager>();
  rights_ = std::make_unique<TOVNAccessRights>();
  manager_ = std::make_unique<TOVNQueueManager>(*log_);
  manager_->SetMaxTasksPerQueue(max_tasks_per_queue_);
  backup_ = std::make_unique<TOVNBackupManager>();
  if (!data_folder_.empty()) log_->SetLogFolder(data_folder_);
  NamingParts naming;
  naming.dataFolder = data_folder_;
  naming.failFolder = fail_folder_;
  naming.semaphoreKey = fail_key_;
  manager_->SetNaming(naming);
  directory_ = directory;
  if (directory_ != nullptr) directory_->Reset();
}

bool TOVNSelvaneScheduler::LogCoreEvent(const EventEntry& event, std::string_view rest) {
  return log_->WriteEvent(context_, event, rest);
}

void TOVNSelvaneScheduler::Activate(bool createMissing, TOVNEditList* directory) {
  running_ = false;
  failed_document_.clear();
  // The journal is opened anew: the file may have been moved or replaced since the last try.
  ForgetJournal();
  journal_stale_ = false;
  replacement_unflushed_ = false;
  // Failures of the last activation's checkpoints and backups are tried afresh.
  backup_failing_ = false;
  checkpoint_retry_size_ = 0;
  checkpoint_retry_step_ = 0;
  replace_failure_.clear();
  const bool service = program_ == Program::kService;
  CreateParts(directory);
  if (data_folder_.empty()) Fail(code::kNoDataFolder, "");
  // An event that cannot be written (a full disk) stops nothing: the scheduler still starts,
  // serves what it holds and refuses the changes it cannot store, each with its cause.
  LogCoreEvent(service ? events::activation::kServiceBegins : events::activation::kUtilityBegins);
  RemoveInterruptedSaves(data_folder_);
  RemoveInterruptedJournalCopies(JournalPath());
  std::unique_ptr<OpenStore> store = Open(createMissing);
  const std::size_t replayed = ReplayJournal(*store);
  defaults_written_ = false;
  LoadAll(*store, createMissing, directory);
  // An existing store file with its journal holds everything just loaded. With nothing to fold
  // in, activation only reads: the journal is at most emptied for this store file. Records are
  // folded in now to keep the next activation short; when that cannot be done (a full disk),
  // the scheduler runs from the store file and its journal. A new store, or defaults just made,
  // must be written first.
  const bool heldOnDisk = store->existed && identity_.has_value() && !defaults_written_;
  if (!heldOnDisk) {
    Close(*store);
    ReadyJournal();
  } else {
    try {
      if (replayed > 0) Close(*store);
      ReadyJournal();
    } catch (const SelvaneError&) {
      // A store file that cannot be replaced has logged its own event.
      if (replace_failure_.empty()) {
        LogCoreEvent(events::activation::kCheckpointDeferred, result_text_);
      }
    }
  }
  backup_->RemoveInterruptedBackups(store_path_);
  rights_->MaxUsers = TOVNAccessRights::kDefaultMaxUsers;
  if (backup_->OnStart.Value && !backup_->BackupStore(store_path_, true)) {
    NoteBackupFailed(backup_->ResultText());
  }
  directory_ = nullptr;
  LogCoreEvent(service ? events::activation::kServiceActivated
                       : events::activation::kUtilityActivated);
  running_ = true;
  SetResult(0);
}

std::unique_ptr<TOVNSelvaneScheduler::OpenStore> TOVNSelvaneScheduler::Open(bool createMissing) {
  if (data_folder_.empty()) Fail(code::kNoDataFolder, "");
  std::error_code ignored;
  const bool exists = std::filesystem::exists(store_path_, ignored);
  if (!exists && !createMissing) Fail(code::kNotConfigured, "");
  std::unique_ptr<OpenStore> store;
  bool valid = true;
  try {
    if (store_key_ == nullptr) {
      std::string key;
      std::string failure;
      if (!StoreKeyText(data_folder_, key, failure)) throw SelvaneError(failure);
      store_key_ = std::make_unique<BlowfishKey>(key);
    }
    store =
        std::make_unique<OpenStore>(exists ? ReadWholeFile(store_path_) : std::vector<uint8_t>());
    // The checkpoint threshold follows the store file's size, also when activation only reads.
    store_size_ = store->data.Size() > 0 ? static_cast<uint64_t>(store->data.Size()) : 0;
    store->existed = exists;
    valid = !exists || store->container.IsStructuredStorage(store->data);
    if (valid) LoadStoreAttributes(*store);
  } catch (const std::exception& e) {
    Fail(code::kStoreInitFailed, e.what());
  }
  if (!valid) Fail(code::kStoreInitFailed, std::string(kInvalidFormat));
  return store;
}

void TOVNSelvaneScheduler::LoadStoreAttributes(OpenStore& store) {
  store.container.Initialize(store.data);
  const std::unique_ptr<TZtStructuredFileInfo> attributes = store.container.FileInfo("/");
  identity_ = ParseIdentityText(attributes->Attribute(kIdentityAttribute));
  checkpoint_ = 0;
  const std::string checkpoint = attributes->Attribute(kCheckpointAttribute);
  if (identity_ && !checkpoint.empty()) checkpoint_ = std::stoull(checkpoint);
}

std::string TOVNSelvaneScheduler::JournalPath() const {
  return data_folder_.empty() ? std::string() : JoinPath(data_folder_, kJournalFileName);
}

uint64_t TOVNSelvaneScheduler::CheckpointThreshold() const {
  return std::max<uint64_t>(kCheckpointFloor, store_size_ / 4);
}

std::size_t TOVNSelvaneScheduler::ReplayJournal(OpenStore& store) {
  journal_problem_ = JournalProblem::kNone;
  journal_error_.clear();
  JournalContents journal;
  try {
    if (journal_ == nullptr) journal_ = std::make_unique<TStoreJournal>(JournalPath());
    if (unsettled_journal_) {
      // A record the last activation refused may still follow its acknowledged end: only
      // what comes before it is replayed, unless another program has handled the journal.
      journal_->ResumeUnsettled(*unsettled_journal_);
      unsettled_journal_.reset();
    }
    journal = journal_->Read();
  } catch (const EStoreJournal& e) {
    // A file the system would not open or read is no damaged journal.
    if (e.Cause()) {
      journal_problem_ = JournalProblem::kUnopenable;
      journal_error_ = e.Cause();
    }
    Fail(code::kStoreInitFailed, e.what());
  } catch (const std::exception& e) {
    Fail(code::kStoreInitFailed, e.what());
  }
  // No header: a journal whose making or emptying was cut short, with nothing pending.
  // A store without an identity was never checkpointed with a journal; an empty journal
  // beside it is a leftover.
  if (!journal.header || (!identity_ && journal.records.empty())) {
    journal_stale_ = true;
    return 0;
  }
  if (!identity_ || journal.header->identity != *identity_) {
    journal_problem_ = JournalProblem::kOtherStore;
    Fail(code::kStoreInitFailed,
         "The journal \"" + journal_->Path() + "\" belongs to another store");
  }
  const uint64_t journalCheckpoint = journal.header->checkpoint;
  // The checkpoint that wrote this store file folded these records in before it replaced
  // the file; only emptying the journal was left undone.
  if (journalCheckpoint < checkpoint_) {
    journal_stale_ = true;
    return 0;
  }
  if (journalCheckpoint > checkpoint_) {
    journal_problem_ = JournalProblem::kLaterCheckpoint;
    Fail(code::kStoreInitFailed, "The journal \"" + journal_->Path() + "\" belongs to checkpoint " +
                                     std::to_string(journalCheckpoint) +
                                     ", the store file to the older " +
                                     std::to_string(checkpoint_));
  }
  try {
    ApplyJournalRecords(
        store.container, journal.records,
        [this](const std::string& path, const std::string& stored, const JournalListEdit& edit) {
          return EditQueueDocument(path, stored, edit);
        });
    journal_->ContinueAfter(journal);
  } catch (const std::exception& e) {
    Fail(code::kStoreInitFailed, e.what());
  }
  journal_stale_ = false;
  return journal.records.size();
}

std::string TOVNSelvaneScheduler::EditQueueDocument(const std::string& path,
                                                    const std::string& stored,
                                                    const JournalListEdit& edit) {
  // A queue of its own, so that nothing of the live configuration is touched; its entries
  // carry ids only, which is all its document holds of them.
  TOVNMaxTaskId counter;
  TOVNQueueDetails queue(counter);
  std::istringstream in(DecipheredDocument(path, stored));
  if (!queue.LoadFromStream(in)) throw SelvaneError("\"" + path + "\": " + queue.ResultText());
  queue.ApplyTaskListEdit(static_cast<int32_t>(edit.version), edit.added, edit.removed);
  std::ostringstream out;
  if (!queue.SaveToStream(out, TOVNQueueDetails::VersionStep::kKeep)) {
    throw SelvaneError("\"" + path + "\": " + queue.ResultText());
  }
  return store_key_->Encipher(out.str());
}

void TOVNSelvaneScheduler::ReadyJournal() {
  if (!journal_stale_ && !journal_->Unsettled()) return;
  if (!identity_) Fail(code::kJournalFailed, "The store file has no identity yet");
  try {
    if (!journal_stale_) {
      journal_->Settle();
      return;
    }
    if (replacement_unflushed_) {
      FlushFolderOf(store_path_);
      replacement_unflushed_ = false;
    }
    journal_->Reset({*identity_, checkpoint_, kPlainJournalFormat});
    journal_stale_ = false;
  } catch (const std::exception& e) {
    Fail(code::kJournalFailed, e.what());
  }
}

void TOVNSelvaneScheduler::ForgetJournal() {
  // A stale journal is never replayed, whatever it holds.
  if (journal_ != nullptr && journal_->Unsettled() && !journal_stale_) {
    unsettled_journal_ = journal_->End();
  }
  journal_.reset();
}

void TOVNSelvaneScheduler::Close(OpenStore& store) {
  TemporaryFile file;
  int64_t size = 0;
  if (!identity_) identity_ = NewStoreIdentity();
  try {
    const std::unique_ptr<TZtStructuredFileInfo> attributes = store.container.FileInfo("/");
    attributes->SetAttribute(kIdentityAttribute, IdentityText(*identity_));
    attributes->SetAttribute(kCheckpointAttribute, std::to_string(checkpoint_ + 1));
    file = CreateTemporaryFile(data_folder_, kTemporaryPrefix);
    // Straight into the file: the old image is the only whole copy of the store held.
    store.container.WriteCompactedCopy(*file.stream);
    store.container.Close();
    size = file.stream->Size();
    CopyFileMode(store_path_, *file.stream);
    file.stream->Flush();
    file.stream.reset();
  } catch (const std::exception& e) {
    if (!file.path.empty()) RemoveFileQuietly(file.path);
    backup_->AbandonCycleBackup();
    Fail(code::kCompactFailed, e.what());
  }
  std::error_code error;
  if (!RenameFile(file.path, store_path_, error)) {
    RemoveFileQuietly(file.path);
    backup_->AbandonCycleBackup();
    StoreNotReplaced(error);
  }
  store_size_ = static_cast<uint64_t>(size);
  // The store file of the next checkpoint is in place: from here on the journal belongs to an
  // older one and takes no record until it is emptied. It keeps its records until the rename
  // is durable, so that a rename lost by the system still finds them beside the old file.
  ++checkpoint_;
  journal_stale_ = true;
  replacement_unflushed_ = true;
  if (!replace_failure_.empty()) {
    replace_failure_.clear();
    LogCoreEvent(events::activation::kStoreReplacedAgain);
  }
  if (!backup_->CommitCycleBackup()) {
    // The store file was replaced all the same; the backup's failure is reported, not fatal.
    NoteBackupFailed(backup_->ResultText());
  }
}

void TOVNSelvaneScheduler::StoreNotReplaced(const std::error_code& error) {
  const bool first = replace_failure_.empty();
  replace_failure_ = "Cannot replace \"" + store_path_ + "\": " + error.message() +
                     " - changes are refused until it can be replaced";
  if (first) {
    replace_retry_wait_ = kFirstReplaceRetry;
    replace_retry_at_ = SteadyMilliseconds() + replace_retry_wait_;
    LogCoreEvent(events::activation::kStoreNotReplaced, replace_failure_);
  }
  RefuseChange();
}

void TOVNSelvaneScheduler::RefuseChange() {
  error_detail_ = CutText(replace_failure_);
  SetResult(code::kCompactFailed);
  throw SelvaneError(result_text_);
}

void TOVNSelvaneScheduler::NoteBackupFailed(const std::string& text) {
  if (backup_failing_) return;
  backup_failing_ = true;
  LogCoreEvent(events::activation::kBackupFailed,
               text + " - Backup Folder \"" + backup_->Folder.Value.str() +
                   "\" - Checkpoints Go On Without Cycle Backups Until It Can Be Written");
}

void TOVNSelvaneScheduler::NoteBackupMade() {
  if (!backup_failing_) return;
  backup_failing_ = false;
  LogCoreEvent(events::activation::kBackupsResumed, "\"" + backup_->Folder.Value.str() + "\"");
}

std::string TOVNSelvaneScheduler::ReadDocument(OpenStore& store, const std::string& path,
                                               int32_t failCode) {
  try {
    return DecipheredDocument(path, store.container.OpenFile(path, ZtOpenMode::kRead)->ReadAll(),
                              PathInError::kNo);
  } catch (const std::exception& e) {
    Fail(failCode, e.what());
  }
}

std::string TOVNSelvaneScheduler::DecipheredDocument(const std::string& path,
                                                     const std::string& enciphered,
                                                     PathInError named) const {
  DecipherResult result = store_key_->Decipher(enciphered);
  if (!result.ok) {
    throw SelvaneError(named == PathInError::kYes ? "\"" + path + "\": " + std::string(result.error)
                                                  : std::string(result.error));
  }
  return std::move(result.plain);
}

void TOVNSelvaneScheduler::WriteDocument(OpenStore& store, const std::string& path,
                                         const std::string& text) {
  ApplyJournalRecord(store.container, {{path, store_key_->Encipher(text)}});
}

// One root document of the store: where it is, the detail of its absence, its failure codes, its
// owner (whose result text is the detail of a failed read or write) and how the owner reads it
// and writes its default.
struct TOVNSelvaneScheduler::RootDocument {
  std::string_view path;
  std::string_view missing;
  int32_t readCode;
  int32_t createCode;
  const TRecordResult& owner;
  std::function<bool(std::istream&)> load;
  std::function<bool(std::ostream&)> save;
};

void TOVNSelvaneScheduler::LoadAll(OpenStore& store, bool createMissing, TOVNEditList* directory) {
  LoadRootDocument(
      store, createMissing,
      {kRightsPath, "Access Rights Configuration", code::kRightsInvalid, code::kDefaultRightsFailed,
       *rights_,
       [&](std::istream& in) { return rights_->LoadFromStream(in, directory, kEditLevel); },
       [&](std::ostream& out) { return rights_->SaveToStream(out, directory, kEditLevel); }});
  LogCoreEvent(events::activation::kAccessRightsLoaded);

  if (!store.container.FileExists(std::string(kManagerPath)) && createMissing) {
    CreateStoreFolders(store);
  }
  LoadRootDocument(store, createMissing,
                   {kManagerPath, "Queue Manager Configuration", code::kManagerInvalid,
                    code::kDefaultManagerFailed, *manager_,
                    [&](std::istream& in) { return manager_->LoadFromStream(in, directory); },
                    [&](std::ostream& out) { return manager_->SaveToStream(out, directory); }});
  LogCoreEvent(events::activation::kQueueManagerLoaded);

  LoadQueues(store);
  LogCoreEvent(events::activation::kQueuesLoaded);

  LoadRootDocument(store, createMissing,
                   {kBackupPath, "Backup Manager Configuration", code::kBackupInvalid,
                    code::kDefaultBackupFailed, *backup_,
                    [&](std::istream& in) { return backup_->LoadFromStream(in, directory); },
                    [&](std::ostream& out) {
                      backup_->SetFolder(data_folder_);
                      backup_->SetCycle(kBackupCycle);
                      backup_->SetOnStart(true);
                      return backup_->SaveToStream(out, directory);
                    }});
  LogCoreEvent(events::activation::kBackupManagerLoaded);
  failed_document_.clear();
}

void TOVNSelvaneScheduler::LoadRootDocument(OpenStore& store, bool createMissing,
                                            const RootDocument& document) {
  const std::string path(document.path);
  failed_document_ = path;
  if (store.container.FileExists(path)) {
    std::istringstream in(ReadDocument(store, path, document.readCode));
    if (!document.load(in)) Fail(document.readCode, document.owner.ResultText());
    return;
  }
  if (!createMissing) Fail(code::kMissing, std::string(document.missing));
  defaults_written_ = true;
  std::ostringstream out;
  if (!document.save(out)) Fail(document.createCode, document.owner.ResultText());
  try {
    WriteDocument(store, path, out.str());
  } catch (const std::exception& e) {
    Fail(document.createCode, e.what());
  }
}

void TOVNSelvaneScheduler::CreateStoreFolders(OpenStore& store) {
  defaults_written_ = true;
  try {
    for (std::string_view folder : {kQueuesFolder, kTasksFolder, kArchiveFolder}) {
      if (!store.container.FolderExists(folder)) store.container.CreateFolder(folder);
    }
  } catch (const std::exception& e) {
    Fail(code::kFolderFailed, e.what());
  }
}

void TOVNSelvaneScheduler::LoadQueues(OpenStore& store) {
  for (int32_t q = 1; q <= manager_->QueueCount(); ++q) {
    TOVNQueueDetails& queue = *manager_->QueueAt(q);
    const std::string queuePath = InFolder(kQueuesFolder, queue.DocumentName());
    failed_document_ = queuePath;
    if (!store.container.FileExists(queuePath)) {
      Fail(code::kMissing, "Queue Details Configuration #" + std::to_string(q));
    }
    std::istringstream queueText(ReadDocument(store, queuePath, code::kQueueInvalid));
    if (!queue.LoadFromStream(queueText)) Fail(code::kQueueInvalid, queue.ResultText());
    for (int32_t t = 1; t <= queue.TaskCount(); ++t) {
      TOVNTaskDetails& task = *queue.Tasks().DataAt(t - 1)->task;
      const std::string taskPath = InFolder(kTasksFolder, task.DocumentName());
      failed_document_ = taskPath;
      if (!store.container.FileExists(taskPath)) {
        Fail(code::kMissing, "Task Details Configuration #" + std::to_string(t));
      }
      std::istringstream taskText(ReadDocument(store, taskPath, code::kTaskOpenFailed));
      if (!task.LoadFromStream(taskText)) Fail(code::kQueueInvalid, task.ResultText());
    }
  }
}

std::string TOVNSelvaneScheduler::LoadFailureAdvice() const {
  switch (result_code_) {
    case code::kMissing:
    case code::kRightsInvalid:
    case code::kManagerInvalid:
    case code::kBackupInvalid:
    case code::kQueueInvalid:
    case code::kTaskOpenFailed:
    case code::kStoreInitFailed:
      break;
    default:
      return {};
  }
  const std::string journal = JournalPath();
  switch (journal_problem_) {
    case JournalProblem::kOtherStore:
      return "The journal \"" + journal + "\" was written for another store and cannot be " +
             "replayed on \"" + store_path_ + "\". Move the journal out of the data folder " +
             "(keep it: it belongs with the store it came from) and start again; the store " +
             "loads as it is.";
    case JournalProblem::kLaterCheckpoint:
      return "The store \"" + store_path_ + "\" is older than its journal \"" + journal +
             "\": a backup was put in its place, or the system lost the store file's last " +
             "replacement. The journal's changes cannot be replayed on it. If a backup was " +
             "restored on purpose, move the journal out of the data folder (its changes are " +
             "newer than the backup) and start again; otherwise keep both files as they are " +
             "and look for the newer store file.";
    case JournalProblem::kUnopenable: {
      std::string advice =
          "The journal \"" + journal + "\" cannot be opened or read: " + journal_error_.message() +
          ". Nothing says that the store or the journal is damaged: do not restore a backup. ";
      const std::error_condition cause = journal_error_.default_error_condition();
      if (cause == std::errc::permission_denied || cause == std::errc::operation_not_permitted ||
          cause == std::errc::read_only_file_system) {
        return advice + "Let the scheduler's user read and write the journal again: its " +
               "permission bits and owner (ls -l), an immutable or append-only attribute " +
               "(lsattr; chattr -i or chattr -a removes it), and a data folder mounted " +
               "read-only or, under systemd, left out of the unit's ReadWritePaths; then " +
               "start again.";
      }
      return advice + "Look in the system's log for the fault of the disk or file system " +
             "that holds the data folder, and start again once it is mended.";
    }
    case JournalProblem::kNone:
      break;
  }
  std::string advice = "The store \"" + store_path_ + "\" cannot be loaded";
  if (!failed_document_.empty()) {
    advice += "; damaged or missing document \"" + failed_document_ + "\" (detail code \"" +
              error_detail_ + "\")";
  }
  // Backups are whole stores: ".0" from the last start, ".1" and up from checkpoints.
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> backups;
  std::error_code error;
  const std::filesystem::path store(store_path_);
  const std::string prefix = store.filename().string() + ".";
  for (const auto& entry : std::filesystem::directory_iterator(store.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > prefix.size() && name.starts_with(prefix) &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      std::error_code ignored;
      backups.emplace_back(entry.last_write_time(ignored), entry.path().string());
    }
  }
  if (backups.empty()) return advice + ". No backup files were found beside it.";
  std::sort(backups.begin(), backups.end(), std::greater<>());
  advice += ". Backup files, newest first: ";
  for (std::size_t i = 0; i < backups.size(); ++i) {
    advice += (i == 0 ? "\"" : ", \"") + backups[i].second + "\"";
  }
  return advice + ". To restore one: stop the scheduler; move the damaged store and its " +
         "journal \"" + journal + "\" aside together (the journal's changes belong to the " +
         "damaged store, not to any backup); copy the backup to a new file in the data folder " +
         "and rename that file to \"" + store_path_ + "\" (never copy over the store file in " +
         "place); start again. Changes saved after that backup are not in it: they stay in " +
         "the store and journal kept aside.";
}

bool TOVNSelvaneScheduler::IsModified() const {
  return rights_->IsModified() || manager_->IsModified() || manager_->AnyQueueModified() ||
         backup_->IsModified();
}

void TOVNSelvaneScheduler::Save(bool deactivate) {
  if (!replace_failure_.empty() && !deactivate && (rewrite_all_ || IsModified())) {
    // The store file cannot be replaced: the change is refused until its wait has passed, and
    // then tried straight into a new store file.
    const int64_t now = SteadyMilliseconds();
    if (now < replace_retry_at_) RefuseChange();
    // However this try fails, the next waits twice as long.
    replace_retry_wait_ = std::min(replace_retry_wait_ * 2, kLongestReplaceRetry);
    replace_retry_at_ = now + replace_retry_wait_;
    WriteCheckpoint(rewrite_all_);
  } else if (rewrite_all_) {
    WriteCheckpoint(true);
  } else if (IsModified()) {
    ReadyJournal();
    // The first list edit since the journal was emptied makes it take them, whatever records
    // it holds already.
    if (manager_->AnyTaskListEdits() && !journal_->TakesListEdits()) {
      try {
        journal_->TakeListEdits();
      } catch (const std::exception& e) {
        Fail(code::kJournalFailed, e.what());
      }
    }
    // Until the record is durable, the records think themselves stored but the journal lacks
    // them: a failure here makes the next save write every document again.
    rewrite_all_ = true;
    const JournalRecord record = CollectChanges(
        journal_->TakesListEdits() ? Collect::kChangesAndListEdits : Collect::kChanges);
    const auto appendStart = std::chrono::steady_clock::now();
    try {
      journal_->Append(record);
    } catch (const std::exception& e) {
      Fail(code::kJournalFailed, e.what());
    }
    if (store_observer_.appended) {
      store_observer_.appended(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - appendStart).count());
    }
    rewrite_all_ = false;
    DropPurged();
    if (journal_->Size() > CheckpointThreshold() && journal_->Size() >= checkpoint_retry_size_) {
      try {
        WriteCheckpoint(false);
      } catch (const std::exception&) {
        // The change is durable in the journal, so the save stands; the failure is logged, and
        // the checkpoint waits for the journal to grow by the next step.
        DeferCheckpoint();
      }
    }
  }
  if (deactivate) {
    // A journal that may still hold a refused record is folded in too: the store file that
    // replaces its own holds only what was acknowledged.
    if (journal_->RecordCount() > 0 || journal_->Unsettled()) WriteCheckpoint(false);
    Deactivate();
  }
  SetResult(0);
}

bool TOVNSelvaneScheduler::TrySave(std::string& cause) {
  try {
    Save(false);
    return true;
  } catch (const std::exception& e) {
    cause = e.what();
    return false;
  }
}

void TOVNSelvaneScheduler::Checkpoint() {
  WriteCheckpoint(rewrite_all_);
  SetResult(0);
}

void TOVNSelvaneScheduler::WriteCheckpoint(bool all) {
  const auto started = std::chrono::steady_clock::now();
  // A replacement left unfinished by the last checkpoint is finished first, so that the store
  // file read below is the current one and its journal is in step. An unsettled journal needs
  // no settling here: it is read only up to its acknowledged end, and emptied once the new
  // store file is in place.
  if (journal_stale_) ReadyJournal();
  std::unique_ptr<OpenStore> store = Open(false);
  ReplayJournal(*store);
  // Whether the records hold what no file holds yet. When they do not, a failure below loses
  // nothing (the prepared backup is given up with its number) and saves go on appending.
  const bool unsaved = all || rewrite_all_ || IsModified();
  // The store file about to be replaced becomes the next cycle backup once it is replaced; its
  // number goes into the backup manager's document of the new file. Without a backup the
  // journal is still folded in: only a warning says so.
  const bool backedUp = backup_->PrepareCycleBackup(store_path_);
  if (!backedUp) NoteBackupFailed(backup_->ResultText());
  if (unsaved) rewrite_all_ = true;
  {
    // Until the new store file is written, a failure gives the prepared backup up.
    CycleBackupGuard prepared(*backup_);
    const JournalRecord record = CollectChanges(all ? Collect::kEverything : Collect::kChanges);
    try {
      ApplyJournalRecord(store->container, record);
    } catch (const std::exception& e) {
      Fail(code::kDeleteFailed, e.what());
    }
    if (all) RemoveOrphanTaskDocuments(*store);
    prepared.Keep();
  }
  Close(*store);
  // Whatever follows, the new store file holds every change.
  rewrite_all_ = false;
  DropPurged();
  checkpoint_retry_size_ = 0;
  checkpoint_retry_step_ = 0;
  // A failed commit of the backup has set the manager's result.
  if (backedUp && backup_->ResultCode() == 0) NoteBackupMade();
  if (store_observer_.checkpointed) {
    store_observer_.checkpointed(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  ReadyJournal();
}

void TOVNSelvaneScheduler::DeferCheckpoint() {
  const uint64_t threshold = CheckpointThreshold();
  checkpoint_retry_step_ = checkpoint_retry_step_ == 0
                               ? threshold / 16
                               : std::min(checkpoint_retry_step_ * 2, threshold);
  checkpoint_retry_size_ = journal_->Size() + checkpoint_retry_step_;
}

void TOVNSelvaneScheduler::DropPurged() {
  for (TOVNQueueDetails& queue : manager_->Queues()) CompactTaskList(queue);
}

JournalRecord TOVNSelvaneScheduler::CollectChanges(Collect how) {
  const bool all = how == Collect::kEverything;
  const bool listEdits = how == Collect::kChangesAndListEdits;
  JournalRecord record;
  // Adds one owner's document; `failCode` with the owner's result text when it cannot be
  // written.
  auto put = [&](const std::string& path, int32_t failCode, const TRecordResult& owner, auto save) {
    std::ostringstream out;
    if (!save(out)) Fail(failCode, owner.ResultText());
    record.push_back({path, store_key_->Encipher(out.str())});
  };
  auto putTask = [&](TOVNTaskDetails& task) {
    put(InFolder(kTasksFolder, task.DocumentName()), code::kTaskSaveFailed, task,
        [&](std::ostream& out) { return task.SaveToStream(out); });
  };

  if (all || rights_->IsModified()) {
    put(std::string(kRightsPath), code::kRightsSaveFailed, *rights_,
        [&](std::ostream& out) { return rights_->SaveToStream(out, nullptr, kEditLevel); });
  }
  for (TOVNQueueDetails& queue : manager_->Queues()) {
    if (all) {
      for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
        if (!entry.purged) putTask(*entry.task);
      }
      queue.TakeChangedTasks();
    } else {
      for (QueueTaskEntry* entry : queue.TakeChangedTasks()) {
        if (!entry->purged && entry->task->IsModified()) putTask(*entry->task);
      }
    }
    // The purged entries stay in the list until the save is stored (DropPurged), so that a
    // change taken back after a failed save still finds its task.
    std::map<int32_t, bool> edits = queue.TaskListEdits();
    for (int32_t id : queue.PurgedTaskIds()) {
      record.push_back({InFolder(kTasksFolder, TaskDocumentName(queue.Naming(), id)), {}, {}});
      edits[id] = false;
    }
    if (edits.empty() && !all && !queue.SettingsModified()) continue;
    const std::string path = InFolder(kQueuesFolder, queue.DocumentName());
    if (all || queue.SettingsModified() || !listEdits) {
      // The writer leaves out the purged entries.
      put(path, code::kQueueSaveFailed, queue,
          [&](std::ostream& out) { return queue.SaveToStream(out); });
    } else {
      // Only the ids that came and went: the size of the record follows the change.
      JournalListEdit edit;
      for (const auto& [id, added] : edits) (added ? edit.added : edit.removed).push_back(id);
      edit.version = static_cast<uint32_t>(queue.StoreTaskListEdits());
      record.push_back({path, {}, std::move(edit)});
    }
  }
  if (all || manager_->IsModified()) {
    put(std::string(kManagerPath), code::kManagerSaveFailed, *manager_,
        [&](std::ostream& out) { return manager_->SaveToStream(out); });
  }
  if (all || backup_->IsModified()) {
    put(std::string(kBackupPath), code::kBackupSaveFailed, *backup_,
        [&](std::ostream& out) { return backup_->SaveToStream(out); });
  }
  return record;
}

void TOVNSelvaneScheduler::RemoveOrphanTaskDocuments(OpenStore& store) {
  std::vector<std::string> names;
  try {
    store.container.FileNames(kTasksFolder, names);
    std::unordered_set<std::string> used;
    for (const TOVNQueueDetails& queue : std::as_const(*manager_).Queues()) {
      for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
        used.insert(UpperText(entry.task->DocumentName()));
      }
    }
    for (const std::string& name : names) {
      if (!used.contains(UpperText(name))) store.container.Delete(InFolder(kTasksFolder, name));
    }
  } catch (const std::exception& e) {
    Fail(code::kDeleteFailed, e.what());
  }
}

void TOVNSelvaneScheduler::Deactivate() {
  // The parts are freed whether or not the end can be logged.
  if (log_ != nullptr) {
    log_->WriteEvent(context_, program_ == Program::kService
                                   ? events::activation::kServiceSuspended
                                   : events::activation::kUtilityCompleted);
  }
  running_ = false;
  ForgetJournal();
  backup_.reset();
  manager_.reset();
  rights_.reset();
  log_.reset();
}

int32_t TOVNSelvaneScheduler::RunningQueueCount() const {
  int32_t running = 0;
  for (const TOVNQueueDetails& queue : std::as_const(*manager_).Queues()) {
    if (queue.IsRunning()) ++running;
  }
  return running;
}

void TOVNSelvaneScheduler::Fail(int32_t failCode, const std::string& detail) {
  error_detail_ = CutText(detail);
  SetResult(failCode);
  // The failure is raised below whether or not it can be logged.
  if (log_ != nullptr) {
    log_->WriteEvent(context_, events::activation::kFailed, result_text_);
  }
  throw SelvaneError(result_text_);
}

bool TOVNSelvaneScheduler::SetResult(int32_t resultCode) {
  result_code_ = resultCode;
  result_text_ = ComposeResultText(
      resultCode, ResultMessageText(resultCode, kResultMessages, error_detail_, kUndefinedCode));
  return resultCode == 0;
}

}  // namespace selvane
