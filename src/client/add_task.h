#pragma once
// The add-task block of a new task, built from the items of a work task that a new task
// dialog filled and validated. Pure function.

#include <string_view>

#include "model/task_details.h"
#include "protocol/message_blocks.h"

namespace selvane {

// The submitting address every interactive client sends.
inline constexpr std::string_view kClientSubmitAddress = "127.0.0.1";

// The request for `work` as submitted by `userName`: its queue, status, priority, trigger
// date and time, repetition (flag, units, interval, from-start flag and the codes of its week
// and month masks), client type, title, command, parameters and trigger path. Submission and
// scheduled date and time are left to the service.
protocol::ATRB AddTaskBlock(const TOVNTaskDetails& work, std::string_view userName);
// The same with the work task's run control (time limit, retries, first retry delay, After).
protocol::ATCRB AddControlledTaskBlock(const TOVNTaskDetails& work, std::string_view userName);

}  // namespace selvane
