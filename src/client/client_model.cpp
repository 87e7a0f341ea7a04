/*
 * Builds the sort keys for tasks and queues and the model's lookups and logon reset over its keyed
 * lists. A task's key is kTaskKeyBase minus its id, so higher ids sort first and the task list
 * runs newest first.
 */
#include "client/client_model.h"

#include "common/text_routines.h"

namespace selvane {
namespace {

constexpr int32_t kTaskKeyBase = 100000000;
constexpr int32_t kTaskKeyDigits = 8;
constexpr int32_t kQueueKeyDigits = 5;

}  // namespace

std::string TaskKeyText(int32_t taskId) {
  // Task 42 gives 100000000 - 42 = 99999958; the subtraction is done in 64 bits so no id can
  // overflow it.
  return IntToTextZeroPadded(kTaskKeyDigits, int64_t{kTaskKeyBase} - taskId);
}

std::string QueueKeyText(int32_t queueId) { return IntToTextZeroPadded(kQueueKeyDigits, queueId); }

ClientTask* ClientQueue::FindTask(int32_t taskId) {
  // FindKey moves the list's current entry to the match, which CurrentData then reads.
  return Tasks.FindKey(TaskKeyText(taskId)) ? Tasks.CurrentData() : nullptr;
}

void ClientQueue::ClearTasks() {
  Tasks.Reset();
  ++TaskRows;
  ++TaskValues;
}

ClientQueue* ClientModel::FindQueue(int32_t queueId) {
  return Queues.FindKey(QueueKeyText(queueId)) ? Queues.CurrentData() : nullptr;
}

TOVNUserRights* ClientModel::FindUser(std::string_view name) {
  return Users.FindKey(UpperText(name)) ? Users.CurrentData() : nullptr;
}

void ClientModel::ClearForLogon() {
  Queues.Reset();
  Users.Reset();
  SystemVersion = 0;
  QueueTypesKnown = true;
  TaskPagesKnown = true;
  ClusterStateKnown = true;
  TaskControlKnown = true;
  WaitReasonsKnown = true;
  Cluster = {};
  ++QueueListGeneration;
  ++UserListGeneration;
  ++LogonGeneration;
}

}  // namespace selvane
