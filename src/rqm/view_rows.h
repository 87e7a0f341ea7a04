#pragma once
// What the main window's lists show and how they behave, without a window: the columns of
// the queue list and the task list (heading, width, alignment), the text of every cell, the
// order of the task sort, the list headings, the commands the logged-on user may use and the
// about box's lines. All read the client's local model; pure functions.

#include <array>
#include <string>

#include "client/client_connection.h"
#include "client/client_model.h"
#include "client/client_session.h"

namespace selvane::rqm {

struct TColumn {
  const char* Heading;
  int Width;
  bool RightAligned;
};

inline constexpr std::array<TColumn, 6> kQueueColumns{{
    {"Queue #", 80, false},
    {"Queue Title", 250, false},
    {"Sched Status", 100, false},
    {"Run Status", 100, false},
    {"Poll (Secs)", 75, false},
    {"Queue Type", 90, false},
}};

inline constexpr std::array<TColumn, 15> kTaskColumns{{
    {"Task #", 60, true},
    {"Task Title", 150, false},
    {"Priority", 60, false},
    {"Task Status", 80, false},
    {"Command Name", 100, false},
    {"Parameters", 80, false},
    {"Repeating Task", 150, false},
    {"Execute On", 80, false},
    {"Execute At", 75, false},
    {"Execute If Exists", 100, false},
    {"Submitted By", 100, false},
    {"Submitted On", 80, false},
    {"Submitted At", 75, false},
    {"Scheduled On", 80, false},
    {"Scheduled At", 75, false},
}};

// The task list starts sorted by "Task Status", ascending.
inline constexpr int kInitialTaskSortColumn = 3;

// The text of a cell; empty for a column outside the list.
std::string QueueCellText(const ClientQueue& queue, int column);
std::string TaskCellText(const ClientTask& task, int column);

// Whether `a` sorts before `b` by `column`, ascending. Equal rows are not told apart.
bool TaskSortsBefore(const ClientTask& a, const ClientTask& b, int column);

// "Queues For System: " and the system name in double quotes.
std::string QueueListHeading(const ClientModel& model);
// "Task List For Queue #", the id, " (", the title and ")".
std::string TaskListHeading(const ClientQueue& queue);
// Asks the service why a task has not started and when it next runs, and says so in lines;
// what the service cannot tell is said instead.
std::string WaitAndNextRunsText(ClientConnection& connection, int32_t queueId, int32_t taskId);
// A task's tooltip in the task list: its cell, and why it waits when the service said so.
std::string TaskToolTip(const ClientModel& model, int32_t queueId, const ClientTask& task,
                        int column);

// The commands that depend on the logged-on user's rights and on the service.
struct TCommandStates {
  bool NewTask = false;   // "New &Task" and "&Add New Task To Current Queue"
  bool AddQueue = false;  // "Add &New Queue To Configuration"
  bool Users = false;     // "&Users And Access Rights"
  bool Purge = false;     // "&Purge Completed Tasks"
};
TCommandStates CommandStates(const ClientModel& model);
// Whether the service already has its maximum number of queues.
bool QueuesAtMaximum(const ClientModel& model);

// The about box's connection lines: the system name or "Not Connected"; the user with his
// description in brackets when one is known, or "n/a".
std::string AboutSystemText(const ClientModel& model);
std::string AboutUserText(const ClientSession& session);

}  // namespace selvane::rqm
