/*
 * Copies the items of a work task, one field each, into the protocol's add-task block. A second
 * builder wraps that block with the task's run control, so both requests share the same task
 * fields.
 */
#include "client/add_task.h"

namespace selvane {

protocol::ATRB AddTaskBlock(const TOVNTaskDetails& work, std::string_view userName) {
  protocol::ATRB task;
  task.queue_number = work.QueueId.Value;
  task.status = work.Status.Value;
  task.priority = work.Priority.Value;
  task.trigger_date = work.TrigDate.Value;
  task.trigger_time = work.TrigTime.Value;
  task.repeating = work.Repeat.Value;
  task.repeat_units = work.RepUnits.Value;
  task.repeat_frequency = work.RepFreq.Value;
  task.repeat_from_start = work.RepBegin.Value;
  task.client_type = work.ClientType.Value;
  protocol::ATVB& texts = task.texts;
  texts.title = work.Title.Value;
  texts.command = work.Command.Value;
  texts.parameters = work.Params.Value;
  texts.trigger_path = work.TrigPath.Value;
  // The week and month masks are sent as the texts their items give, not as their values.
  texts.week_mask = work.WeekMask.ValueText();
  texts.month_mask = work.MonthMask.ValueText();
  texts.submit_user = userName;
  texts.submit_address = kClientSubmitAddress;
  return task;
}

protocol::ATCRB AddControlledTaskBlock(const TOVNTaskDetails& work, std::string_view userName) {
  const RunControl& control = work.Control;
  // The time limit, retries and retry delay pass through unchanged. The After setting is converted
  // to text by AfterText.
  return protocol::ATCRB{AddTaskBlock(work, userName), control.timeLimit, control.retries,
                         control.retryDelay, AfterText(control.after)};
}

}  // namespace selvane
