// The add-new request of the request handler: new tasks, queues and users.

#include <exception>
#include <string>

#include "common/text_routines.h"
#include "items/ipv4_address.h"
#include "items/run_control.h"
#include "protocol/protocol_format.h"
#include "server/request_events.h"
#include "server/request_handling.h"

namespace selvane {
namespace {

namespace status = request_status;
namespace f = protocol::format;
namespace code = protocol::format::reply_code;
using namespace request_events;

}  // namespace

// Hands the request to HandleChanges with the failure status, message and event of an add-new
// request, plus a lambda that handles one block. The lambda returns false for a block it will not
// handle. The targets are a task, a task with run control, a queue and a user.
bool TRequestHandler::HandleAddNew(RequestState& state, protocol::BlockReader& request,
                                   protocol::BlockWriter& reply) {
  return HandleChanges(
      state, {status::kAddNewFailed, "Invalid Add New Request", events::requests::kAddNewRequest},
      f::kind::kAddNew, "Add New Operation Successful", request, reply,
      [&](const protocol::NMB& block) {
        // A running task's batch token adds tasks and nothing else.
        if (state.header.logon_mode == logon_mode::kBatch && block.target != f::target::kAddTask &&
            block.target != f::target::kAddTaskWithControl) {
          // Under a batch logon, a queue or user block is refused before it is read.
          return false;
        }
        // A refusal is also "NMB Length Error" or "Invalid Add New Request Target".
        if (block.target == f::target::kAddTask) {
          protocol::ATRB task;
          return request.Read(block, task) && AddTask(state, task, nullptr, reply);
        }
        if (block.target == f::target::kAddTaskWithControl) {
          protocol::ATCRB task;
          if (!request.Read(block, task)) return false;
          // The three run-control numbers are copied as sent; only the after list is parsed here.
          RunControl control;
          control.timeLimit = task.time_limit;
          control.retries = task.retries;
          control.retryDelay = task.retry_delay;
          // A list that cannot be read is refused as any other field the queue manager refuses.
          std::string fault;
          // ParseAfterText writes its fault into `fault`, which becomes the reason in the reply
          // and in the event; the task is not added.
          if (!ParseAfterText(task.after, control.after, &fault)) {
            return RefuseTask(state, task.task.queue_number, fault, reply);
          }
          return AddTask(state, task.task, &control, reply);
        }
        // An add-queue block carries no fields, so any length other than 0 is refused.
        if (block.target == f::target::kAddQueue)
          return block.length == 0 && AddQueue(state, reply);
        if (block.target == f::target::kAddUser) {
          protocol::AURB user;
          return request.Read(block, user) && AddUser(state, user, reply);
        }
        // Any other target is refused.
        return false;
      });
}

bool TRequestHandler::RefuseTask(RequestState& state, int32_t queue, const std::string& result,
                                 protocol::BlockWriter& reply) {
  // The event leads with the queue number padded to two places, followed by the reason.
  LogEvent(state.log, events::requests::kAddTaskRefused, IntToTextBlankPadded(2, queue) + result);
  // The result is that of writing the reply, where the rights refusal in AddTask returns false.
  return reply.Write(code::kAddTaskRejected,
                     protocol::ANRRB{queue, CutText("Unable to Add Task To Queue - Request "
                                                    "Rejected" +
                                                    std::string(kParagraph) + result)});
}

bool TRequestHandler::AddTask(RequestState& state, const protocol::ATRB& block,
                              const RunControl* control, protocol::BlockWriter& reply) {
  const int32_t queue = block.queue_number;
  // Under a batch logon a task may go only onto the queue the logon names. Any other queue is
  // refused the same way as a user without the right.
  const bool otherQueue =
      state.header.logon_mode == logon_mode::kBatch && queue != state.header.queue_number;
  if (otherQueue || !state.user.HasRight(right_name::kTaskSchedule)) {
    (void)reply.Write(code::kAddTaskRejected, protocol::ANRRB{queue, std::string(kNoAddRight)});
    // The refusal reply's write result is ignored, and false is returned either way.
    return false;
  }
  TaskSubmission s;
  // Every field of the block is copied into the submission as sent. The queue manager may refuse
  // them, giving its reason in ResultText.
  s.queueId = queue;
  s.title = block.texts.title;
  s.command = block.texts.command;
  s.params = block.texts.parameters;
  s.status = block.status;
  s.priority = block.priority;
  s.trigDate = block.trigger_date;
  s.trigTime = block.trigger_time;
  s.trigPath = block.texts.trigger_path;
  s.repeat = block.repeating;
  s.repUnits = block.repeat_units;
  s.repFreq = block.repeat_frequency;
  s.repBegin = block.repeat_from_start;
  s.weekMask = block.texts.week_mask;
  s.monthMask = block.texts.month_mask;
  // The submitter is who sent the request, from where: the task's runs add tasks in this user's
  // name, so a client must not be able to name someone else.
  s.subUser = state.user.User()->UserName.Value.str();
  // The task keeps an IPv4 address: a client reached over IPv6 alone is recorded as the
  // unspecified address, and its own address is in the events of the request.
  s.subIPV4 =
      TOVNIPV4Address().Parse(state.log.RemoteAddress, false) ? state.log.RemoteAddress : "0.0.0.0";
  s.clientType = block.client_type;
  // Run control is set only for the with-control target; a plain task keeps the submission's own
  // default.
  if (control != nullptr) s.control = *control;
  TOVNQueueManager& manager = app_.QueueManager();
  // Padded once, for the event written after the task is added.
  const std::string queueText = IntToTextBlankPadded(2, queue);
  if (!manager.AddTask(s)) return RefuseTask(state, queue, manager.ResultText(), reply);
  const int32_t id = manager.AddedTaskId();
  // The undo step is registered only after the add succeeds. When it runs, it looks the queue up
  // again and does nothing if the queue is gone by then. It holds the manager by reference.
  state.undo.Add([&manager, queue, id] {
    if (TOVNQueueDetails* owner = manager.FindQueue(queue)) owner->RemoveTask(id);
  });
  // The reply carries the queue number and the new task's id.
  reply.Write(code::kTaskAdded, protocol::ANARB{queue, id});
  // Successes go to the change log; refusals go to the request's own log.
  LogEvent(state.ChangeLog(), events::runs::kScheduled,
           std::to_string(id) + " onto Queue #" + queueText);
  return true;
}

bool TRequestHandler::AddQueue(RequestState& state, protocol::BlockWriter& reply) {
  // Adding a queue needs the core configuration right. The refusal names queue 0, since no queue
  // has been made.
  if (!state.user.HasRight(right_name::kCoreConfig)) {
    (void)reply.Write(code::kAddQueueRejected, protocol::ANRRB{0, std::string(kNoAddRight)});
    return false;
  }
  TOVNQueueManager& manager = app_.QueueManager();
  // The manager picks the new queue's id, which AddedQueueId reads after success.
  if (!manager.AddQueue()) {
    LogEvent(state.log, events::requests::kAddQueueRefused);
    return reply.Write(code::kAddQueueRejected,
                       protocol::ANRRB{0, CutText("Unable to Add Queue - Request Rejected" +
                                                  std::string(kParagraph) + manager.ResultText())});
  }
  const int32_t id = manager.AddedQueueId();
  // Undo removes the queue by the id just added.
  state.undo.Add([&manager, id] { manager.RemoveQueue(id); });
  reply.Write(code::kQueueAdded, protocol::ANARB{0, id});
  LogEvent(state.ChangeLog(), events::requests::kQueueAdded, std::to_string(id));
  return true;
}

bool TRequestHandler::AddUser(RequestState& state, const protocol::AURB& block,
                              protocol::BlockWriter& reply) {
  // Adding a user needs the user rights right.
  if (!state.user.HasRight(right_name::kRightsUser)) {
    (void)reply.Write(code::kAddUserRejected, protocol::ANRRB{0, std::string(kNoAddRight)});
    return false;
  }
  TOVNAccessRights& rights = app_.AccessRights();
  const std::string& name = block.texts.user_name;
  // ProfileOfLetter turns the block's letter into the profile passed on. The password hash from
  // the block is passed on unchanged.
  if (!rights.AddUser(name, block.texts.user_title, ProfileOfLetter(block.profile_letter),
                      block.force_new_password, true, block.texts.password_hash)) {
    LogEvent(state.log, events::requests::kAddUserRefused, name);
    return reply.Write(code::kAddUserRejected,
                       protocol::ANRRB{0, CutText("Unable to Add User - Request Rejected" +
                                                  std::string(kParagraph) + rights.ResultText())});
  }
  // Undo removes the user by name, the only key the step keeps.
  state.undo.Add([&rights, name] { rights.RemoveUser(name); });
  // The new id is looked up by name right after the add has succeeded.
  reply.Write(code::kUserAdded, protocol::ANARB{0, rights.UserByName(name)->UserId.Value});
  LogEvent(state.ChangeLog(), events::requests::kUserAdded, name);
  return true;
}

}  // namespace selvane
