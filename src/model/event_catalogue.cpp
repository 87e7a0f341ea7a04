/*
 * Indexes the event entries and the update-event tables declared in the catalogue header.
 * AllEvents and AllUpdateEvents return spans over static pointer arrays, so callers can check the
 * whole catalogue, for example for number clashes. UpdateEvents::Find scans one table linearly for
 * a setting's row. Event turns that row and an outcome into an EventEntry with the table's
 * category, one of the row's three numbers, a severity chosen by the outcome, empty text and the
 * kWriters form.
 */
#include "model/event_catalogue.h"

namespace selvane {

namespace events {

std::span<const EventEntry* const> AllEvents() {
  // The list is written out by hand, so any entry added to the header has to be added here as
  // well, or whole-catalogue checks will miss it. The array is static, so the returned span stays
  // valid after the call. The elements of the kFailed and kRefused arrays are listed one by one
  // because each element is a separate entry.
  static constexpr const EventEntry* kAll[] = {
      &activation::kServiceBegins,
      &activation::kUtilityBegins,
      &activation::kServiceActivated,
      &activation::kUtilityActivated,
      &activation::kServiceSuspended,
      &activation::kUtilityCompleted,
      &activation::kCheckpointDeferred,
      &activation::kBackupFailed,
      &activation::kBackupsResumed,
      &activation::kStoreNotReplaced,
      &activation::kStoreReplacedAgain,
      &activation::kAccessRightsLoaded,
      &activation::kQueueManagerLoaded,
      &activation::kQueuesLoaded,
      &activation::kBackupManagerLoaded,
      &activation::kFailed,
      &service::kStartFailed,
      &service::kStopSaveFailed,
      &service::kStartDelayExpired,
      &service::kListening,
      &service::kBaseScanChanged,
      &service::kAcceptFailing,
      &service::kAcceptingAgain,
      &service::kStoreKeyShared,
      &service::kRunKeyShared,
      &service::kSettingsShared,
      &service::kTasksShareTheAccount,
      &service::kRunKeyUnavailable,
      &service::kMetricsOpen,
      &service::kCertificateExpiring,
      &service::kStopWithTasksRunning,
      &scan::kLaunched,
      &scan::kLaunchFailed,
      &scan::kRegistrationFailed,
      &scan::kSaveFailed,
      &scan::kSaveError,
      &scan::kClusterUnavailable,
      &scan::kClusterBack,
      &scan::kScanError,
      &runs::kEnded,
      &runs::kScheduled,
      &runs::kChainEnded,
      &runs::kTimeLimit,
      &runs::kRetried,
      &runs::kCancelledAfter,
      &runs::kPurged,
      &runs::kRunningOnLoad,
      &runs::kNotLaunched,
      &runs::kSemaphoreEraseFailed,
      &requests::kInvalidContent,
      &requests::kOversizedContent,
      &requests::kPartialHeader,
      &requests::kInvalidHeader,
      &requests::kError,
      &requests::kChangeNotSaved,
      &requests::kCondensed,
      &requests::kBudgetRefusals,
      &requests::kBudgetSpent,
      &requests::kLockoutRefusals,
      &requests::kLockout,
      &requests::kFailed[0],
      &requests::kFailed[1],
      &requests::kFailed[2],
      &requests::kFailed[3],
      &requests::kFailed[4],
      &requests::kRefused[0],
      &requests::kRefused[1],
      &requests::kRefused[2],
      &requests::kRefused[3],
      &requests::kRefused[4],
      &requests::kLogonRequest,
      &requests::kSynchRequest,
      &requests::kUpdateRequest,
      &requests::kAddNewRequest,
      &requests::kPurgeRequest,
      &requests::kLoggedOn,
      &requests::kQueueManagerSynched,
      &requests::kQueuesSynched,
      &requests::kQueueTasksSynched,
      &requests::kCommandListSynched,
      &requests::kUsersSynched,
      &requests::kTasksSynched,
      &requests::kQueueTypesSynched,
      &requests::kClusterStateSynched,
      &requests::kTaskPageSynched,
      &requests::kTaskControlSynched,
      &requests::kTaskOutputSynched,
      &requests::kWaitReasonsSynched,
      &requests::kTriggerTimesSynched,
      &requests::kOutputReadRefused,
      &requests::kAddTaskRefused,
      &requests::kQueueAdded,
      &requests::kAddQueueRefused,
      &requests::kUserAdded,
      &requests::kAddUserRefused,
      &requests::kPurgeDone,
      &config_utility::kLoadFailed,
      &config_utility::kPasswordSet,
      &config_utility::kPasswordCleared,
      &config_utility::kSaveFailed,
      &config_utility::kQueueCreationFailed,
      &config_utility::kClearRefused,
      &config_utility::kUserAdded,
      &config_utility::kUserAddFailed,
      &config_utility::kUserDeleted,
      &config_utility::kUserReinstated,
  };
  return kAll;
}

}  // namespace events

const UpdateItemEvents* UpdateEvents::Find(int32_t item) const {
  // The scan returns the first row whose item matches. The tables are small, so a linear search is
  // enough.
  for (const UpdateItemEvents& row : items) {
    if (row.item == item) return &row;
  }
  return nullptr;
}

EventEntry UpdateEvents::Event(int32_t item, UpdateOutcome outcome) const {
  const UpdateItemEvents* row = Find(item);
  // An unknown setting keeps number 0, so the caller still gets an entry back.
  int32_t number = 0;
  if (row != nullptr) {
    // A mismatch picks the mismatch number, an unable outcome picks the unable number, and
    // anything else picks the changed number. An unable number can be 0 in the table; for example,
    // kSystem item 9 with kUnable gives number 0.
    number = outcome == UpdateOutcome::kMismatch ? row->mismatch
             : outcome == UpdateOutcome::kUnable ? row->unable
                                                 : row->changed;
  }
  // Only a change counts as success. For example, kSystem.Event(1, kChanged) gives kCoreAudit,
  // 1210 and kSuccess, while kSystem.Event(1, kMismatch) gives 1280 and kFailure.
  const LogSeverity severity =
      outcome == UpdateOutcome::kChanged ? LogSeverity::kSuccess : LogSeverity::kFailure;
  // The text is empty and the form is kWriters, so the writer builds the whole message from its
  // own texts for the setting.
  return {category, number, severity, {}, EventText::kWriters};
}

namespace events::update {

std::span<const UpdateEvents* const> AllUpdateEvents() {
  // Like AllEvents, this returns a static array, so the span stays valid; a new table must be
  // added here by hand.
  static constexpr const UpdateEvents* kAll[] = {&kSystem, &kQueue, &kUser, &kTask};
  return kAll;
}

}  // namespace events::update

}  // namespace selvane
