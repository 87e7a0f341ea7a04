/*
 * Holds one help template per item class as an inline constexpr string_view, so every includer
 * shares one object with static storage, as ItemInfo requires. Nothing is composed here.
 * ComposeHelpText expands the marks and fields whenever an item's GetHelpText runs, taking {Min}
 * and {Max} from that item's HelpLimits at that moment. A template with no mark or field, such as
 * the short captions, comes back unchanged.
 */
#pragma once
// Every item's help text, one constant per item class, in one place and in the order of the
// product's help text table. Each is a template for ComposeHelpText (config_data.h): "¶" is the
// paragraph mark (CR LF LF), "↵" the line mark (CR LF), "{Min}" and "{Max}" the item's current
// limits (lengths for text items, values for integer items).

#include <string_view>

namespace selvane::help_text {

// On an integer item {Min} and {Max} become MinValue and MaxValue in decimal. The "(1 day)" after
// {Max} is literal and does not follow a changed limit.
inline constexpr std::string_view TOVNSystemPoll =
    "Select system base polling interval (in seconds).¶"
    "Values may be from {Min} seconds to {Max} seconds (1 day).¶"
    "The system base polling interval determines the frequency with which the queues are "
    "scanned for eligible tasks.  Note that each queue is polled on each system polling "
    "cycle - but the queue is only examined for pending activity when that queue's polling "
    "interval has elapsed.";
// The fields sit mid-sentence. The single ¶ gives two paragraphs separated by CR LF LF.
inline constexpr std::string_view TOVNMaxRunning =
    "Select the maximum number of concurrent tasks.  This can be any number from {Min} to "
    "{Max} subject to the number of queues defined (it is impossible to have more concurrent "
    "executing tasks than there are queues defined since each queue will execute only one "
    "task at a time).¶"
    "Tasks will be executed concurrently up to the maximum possible with scheduling priority "
    "going to tasks on the lowest numbered queues.";
// No fields. The quoted On and Off are the TrueText and FalseText of TOVNOnOffItem, so renaming
// those texts leaves this wording behind.
inline constexpr std::string_view TOVNIPSecurity =
    "Select \"On\" to enable access rights checking for client IP Addresses or \"Off\" to "
    "disable.¶"
    "IP Address Access Rights are in addition to any applicable User Access Rights (ie - "
    "access to a particular item is forbidden unless it is allowed for both the requesting "
    "user and his current client IP address.";
// Three ¶ marks give four paragraphs. The quoted "0" is literal text and does not reflect
// ZeroAllowed.
inline constexpr std::string_view TOVNDefQueuePoll =
    "Select default queue polling interval (in seconds).¶"
    "Values may be from {Min} seconds to {Max} seconds (1 day).¶"
    "The default queue polling interval determines the frequency with which queues are "
    "examined for tasks that are ready for execution.  Note that the default interval "
    "applies to any queue for which the queue polling interval is not specified (set to "
    "\"0\" (zero)).¶"
    "Each queue records the interval since it was examined and increments that interval by "
    "the system base polling interval each time the system polls the queue.  When the "
    "queue's interval since last examination reaches the queue's polling interval, then the "
    "queue is examined.";
// No fields. The two ¶ marks give three paragraphs.
inline constexpr std::string_view TOVNDefaultTaskFolder =
    "Select a default queue task folder.¶"
    "If present, click on the elipsis (...) to see a folder list.¶"
    "This folder will contain the command files (\"exe\", \"bat\", etc) to be executed by "
    "any queue that does not specify its own task folder.";
// Both fields are in the last paragraph and come from the item's limits when composed.
inline constexpr std::string_view TOVNBackupCycle =
    "Select the number of files to use in the backup cycle.¶"
    "Each time a change is made to the configuration (either by the configuration "
    "application or by the application service) a complete backup copy of the configuration "
    "is created before the change is written to the configuration. The configuration may be "
    "restored from any of these backup files.  A minimum of {Min} and a maximum of {Max} "
    "files may be specified.";
// The backup file name is literal text, not built from any setting.
inline constexpr std::string_view TOVNBackupOnStart =
    "Select \"On\" to cause a backup of the configuration to be made on successful startup "
    "of the configuration application or application service.¶"
    "This backup will be named \"SelvaneScheduler.SSA.0\" (zero).";
// No fields. The default location named here is prose only.
inline constexpr std::string_view TOVNBackupFolder =
    "Select a folder for backup configuration files.¶"
    "If present, click on the elipsis (...) to see a folder list.¶"
    "The default location is the configuration folder.";
// One sentence with no marks, so it composes to itself byte for byte.
inline constexpr std::string_view TOVNLogSecurity =
    "Select \"On\" if you wish to have user authentication failures appear in the system log "
    "or \"Off\" if you wish user authentication failures to be omitted from the log.";
// A plain single-paragraph On/Off text, composed unchanged.
inline constexpr std::string_view TOVNLogExceptions =
    "Select \"On\" if you wish to have program errors encountered by the SelvaneScheduler "
    "Service appear in the system log or \"Off\" if you wish program errors to be omitted "
    "from the log.";
// No marks or fields, and the same On/Off form as the log texts around it.
inline constexpr std::string_view TOVNLogCoreAudit =
    "Select \"On\" if you wish to have any changes to core configuration items appear in the "
    "system log or \"Off\" if you wish core configuration changes to be omitted from the log.";
inline constexpr std::string_view TOVNLogUserAudit =
    "Select \"On\" if you wish to have any user authentication attempts appear in the system "
    "log or \"Off\" if you wish user authentication attempts to be omitted from the log.";
// The ¶ separates the choice from the list of events it covers.
inline constexpr std::string_view TOVNLogTaskAudit =
    "Select \"On\" if you wish to have significant task events appear in the system log or "
    "\"Off\" if you wish significant task events to be omitted from the log.¶"
    "\"Significant Task Events\" include task creation, execution, completion (or failure), "
    "and purging.";
// The ¶ splits the choice from the definition of modification messages.
inline constexpr std::string_view TOVNLogHttpAudit =
    "Select \"On\" if you wish to have HTTP message headers for modification requests appear "
    "in the system log or \"Off\" if you wish HTTP modification messages to be omitted from "
    "the log.¶"
    "\"HTTP Modification Messages\" include any messages that request modification to any "
    "system component.";
// Two paragraphs and no fields.
inline constexpr std::string_view TOVNLogHttpTrace =
    "Select \"On\" if you wish to have HTTP message headers for all requests appear in the "
    "system log or \"Off\" if you wish HTTP message headers to be omitted from the log.¶"
    "Selection of this option will result in the inclusion of message headers for SYNC "
    "requests in addition to modification requests.";
// Two paragraphs. The second only widens the description and adds no limits.
inline constexpr std::string_view TOVNLogBTSAudit =
    "Select \"On\" if you wish to have events from the Batch Task Submission Utility appear "
    "in the system log or \"Off\" if you wish Batch Task Submission Utility events to be "
    "omitted from the log.¶"
    "Selection of this option will result in the inclusion of events documenting the "
    "operation of the Batch Task Submission Utility and may be used to help diagnose "
    "problems with Batch Task Submission script files.";
// The fields are in the second paragraph. The "(1/2 hour)" and the five-minute default in the last
// paragraph are literal, so they must be kept in step with the item by hand.
inline constexpr std::string_view TOVNStartUpDelay =
    "Select length of delay before scheduling tasks after service startup (in seconds).¶"
    "Values may be from {Min} seconds to {Max} seconds (1/2 hour).¶"
    "The startup delay interval is provided to allow time for your system to complete its "
    "startup processes before SelvaneScheduler begins submitting any scheduled tasks for "
    "execution.  If this interval is too short, other services (such as databases or network "
    "connections) may not be available to the tasks submitted by SelvaneScheduler which may "
    "result in those tasks failing to execute properly.  The default value is 5 minutes but "
    "may be adjusted to suit your particular system's requirements.";
// Caption-like text with no marks, returned unchanged.
inline constexpr std::string_view TOVNPurgeTasks = "Completed Task Purging Status";
// Two paragraphs, On/Off wording and no fields.
inline constexpr std::string_view TOVNPurgeTasksAuto =
    "Select \"On\" if you wish to have completed tasks automatically purge from the system "
    "or \"Off\" if you completed tasks to remain in their queue.¶"
    "Note that \"completed\" tasks include tasks that were cancelled, aborted, or failed as "
    "well as those that completed normally.";
// The quoted Yes and No match TOVNYesNoItem's texts.
inline constexpr std::string_view TOVNPurgeOnTaskEnd =
    "Select \"Yes\" if you wish to have automatic task purging occur each time a task "
    "attains a completed status or \"No\" if you prefer to have automatic task purging occur "
    "on a daily basis at a scheduled time.¶"
    "Note that this option is meaningless if \"Automatic Purging\" is turned off.";
// Each ¶ is followed by a blank, so the composed lines "(a)" and "(b)" begin with a space right
// after CR LF LF.
inline constexpr std::string_view TOVNPurgeTimeOfDay =
    "Time of day that completed task purging is to occur if:¶"
    " (a) automatic purging is turned on and¶"
    " (b) \"purge on task end\" is turned off";
// A single On/Off sentence with no marks.
inline constexpr std::string_view TOVNPurgeArchive =
    "Select \"On\" if you wish to have purged tasks copied to the archive or \"Off\" if you "
    "prefer to have purged tasks eliminated from the system.";
// The quoted Day and Task match TOVNDayTaskItem's TrueText and FalseText.
inline constexpr std::string_view TOVNPurgeKeepBasis =
    "Select \"Day\" if you wish to have completed tasks protected from purging based on "
    "elapsed days since completion or \"Task\" if you prefer to have purged tasks protected "
    "from purging based on the number of completed tasks present on that task's queue.";
// {Min} and {Max} open the second paragraph. The three keep texts that follow share this layout.
inline constexpr std::string_view TOVNPurgeKeepAbort =
    "Specify the number of Aborted tasks on each queue that will be protected from purging.¶"
    "Values may be from {Min} to {Max}.  Note that the values represent either days since "
    "the task was aborted if \"Purge Keep Basis\" is \"Day\" or the number of aborted tasks "
    "that are to be allowed to remain on each queue if the Purge Keep Basis is \"Task\".";
// Same layout as TOVNPurgeKeepAbort, with the fields again in the second paragraph.
inline constexpr std::string_view TOVNPurgeKeepCancel =
    "Specify the number of Cancelled tasks on each queue that will be protected from "
    "purging.¶"
    "Values may be from {Min} to {Max}.  Note that the values represent either days since "
    "the task was cancelled if \"Purge Keep Basis\" is \"Day\" or the number of Cancelled "
    "tasks that are to be allowed to remain on each queue if the Purge Keep Basis is "
    "\"Task\".";
// Same two-paragraph layout. Its limits come from whichever item holds it.
inline constexpr std::string_view TOVNPurgeKeepDone =
    "Specify the number of Completed tasks on each queue that will be protected from "
    "purging.¶"
    "Values may be from {Min} to {Max}.  Note that the values represent either days since "
    "the task was completed if \"Purge Keep Basis\" is \"Day\" or the number of completed "
    "tasks that are to be allowed to remain on each queue if the Purge Keep Basis is "
    "\"Task\".";
// Same two-paragraph layout, with the fields at the start of the second paragraph.
inline constexpr std::string_view TOVNPurgeKeepFailed =
    "Specify the number of Failed tasks on each queue that will be protected from purging.¶"
    "Values may be from {Min} to {Max}.  Note that the values represent either days since "
    "the task failed if \"Purge Keep Basis\" is \"Day\" or the number of failed tasks that "
    "are to be allowed to remain on each queue if the Purge Keep Basis is \"Task\".";
// Caption-like text with no marks.
inline constexpr std::string_view TOVNLastPurgeDate = "Last Completed Task Purge Date";
// The number 61762 appears twice as literal text. ComposeHelpText replaces only {Min} and {Max},
// so the text never reflects a changed default.
inline constexpr std::string_view TOVNTCPPortNumber =
    "Select a TCP Port number which remote clients will use to communicate with the "
    "SelvaneScheduler service.¶"
    "Values may be from {Min} to {Max} and the default is 61762.¶"
    "You may select any port number you wish to use, although caution should be exercised in "
    "selecting a port since selecting a port that is already in use by another application "
    "may cause either or both applications to fail.  We recommend that you stick with the "
    "default of 61762 unless you have some specific reason for changing.  Note that "
    "SelvaneScheduler Remote Queue Manager clients must also be set to match the port "
    "specified.";
// This and the following id and version texts carry no marks and compose to themselves.
inline constexpr std::string_view TOVNMaxQueueId = "Max Queue Id Number Used";
inline constexpr std::string_view TOVNMaxTaskId = "Max Task Id Number Used";
inline constexpr std::string_view TOVNMaxRunId = "Max Run Id Number Used";
inline constexpr std::string_view TOVNMaxUserId = "Max User Id Number Used";
inline constexpr std::string_view TOVNFileVersionNumber = "File Version Number";
inline constexpr std::string_view TOVNQueueId = "Queue Id Number";
// Four ¶ marks give five paragraphs. The status names are literal, and nothing here ties them to
// an integer set's member names.
inline constexpr std::string_view TOVNQueueStatus =
    "Select queue status from the drop down list.¶"
    "A \"Ready\" queue will accept new tasks for future execution and will also execute its "
    "most eligible task (if any) subject to configuration limitations (Maximum Concurrent "
    "Tasks).¶"
    "A \"Held\" queue will accept new tasks for future execution but will not cause any task "
    "to begin execution.¶"
    "A \"Disabled\" queue will neither accept new tasks for future execution nor cause any "
    "task to begin execution.¶"
    "Note that an attempt to \"Disable\" a queue that has a task that is currently executing "
    "will be refused.";
// On a text item {Min} and {Max} are MinLength and MaxLength, so the numbers shown are byte
// lengths.
inline constexpr std::string_view TOVNQueueTitle =
    "Select a title for the queue.¶"
    "Title may consist of from {Min} to {Max} Ascii printable (7 bit) characters.¶"
    "Title is provided for documentation only.  In a multi-queue environment, the queue "
    "title can assist you in organizing your queues.";
// No fields. Two ¶ marks give three paragraphs.
inline constexpr std::string_view TOVNQueueTaskFolder =
    "Select a queue task folder (optional).¶"
    "If present, click on the elipsis (...) to see a folder list.¶"
    "If specified, this folder will contain the command files (\"exe\", \"bat\", etc) to be "
    "executed by this queue.";
// Integer limits fill the fields. The "(1 day)" after {Max} is literal.
inline constexpr std::string_view TOVNQueuePoll =
    "Select queue polling interval (in seconds).¶"
    "Values may be from {Min} seconds to {Max} seconds (1 day).¶"
    "The queue polling interval determines the frequency with which this queue will be "
    "examined for tasks that are ready for execution.¶"
    "Each queue records the interval since it was examined and increments that interval by "
    "the system base polling interval each time the system polls the queue.  When the "
    "queue's interval since last examination reaches the queue's polling interval, then the "
    "queue is examined.";
// The quoted Shared and Standard match TOVNStandardGridItem's TrueText and FalseText.
inline constexpr std::string_view TOVNQueueType =
    "Select \"Shared\" to make this a shared queue suitable for grid processing or "
    "\"Standard\" to make this a normal, local processing queue";
inline constexpr std::string_view TOVNTaskId = "Task Id Number";
// Length limits fill the fields, as in TOVNQueueTitle.
inline constexpr std::string_view TOVNTaskTitle =
    "Select a title for the task.¶"
    "Title may consist of from {Min} to {Max} Ascii printable (7 bit) characters.¶"
    "Title is provided for documentation only.  It will appear in list of tasks to assist "
    "you in readily recognizing the purpose of tasks.";
// One sentence with no marks.
inline constexpr std::string_view TOVNTaskStatus = "Select task status from the drop down list.";
// Both fields are length limits. The listed extensions and the existence rule are prose, not
// checks in this header.
inline constexpr std::string_view TOVNTaskCommand =
    "Enter the name of the command file that you wish this task to execute.¶"
    "Command file name may consist of from {Min} to {Max} characters and must form a valid "
    "file name including having an extension that is suitable for an executable file "
    "(\".Exe\", \".Com\", \".Bat\", or \".Cmd\".¶"
    "When combined with the queue's task folder, Command file must describe an existing file.";
// Only {Max} appears, so a nonzero lower length limit would not show in the composed text.
inline constexpr std::string_view TOVNTaskParams =
    "Enter any command line parameters needed for your task to run properly.¶"
    "Command line parameters may consist of up to {Max} Ascii printable (7 bit) characters.¶"
    "Command line parameters that contain spaces should be surrounded by quotes (\").";
// Integer limits fill the fields. The ordering by priority and then id is stated here only as
// prose.
inline constexpr std::string_view TOVNTaskPriority =
    "Select a scheduling priority for your task.¶"
    "Values may be from {Min} to {Max}.  Lower numbers will be given scheduling priority "
    "over higher numbers.  In other words, if there are two tasks on a queue that are both "
    "eligible to be executed then the task with the lower task priority will be executed "
    "first.  If the two tasks have identical priorities, then the task with the lower task "
    "id number will be executed first.";
// Uses ↵, so the composed text breaks with single CR LF line ends and no blank line.
inline constexpr std::string_view TOVNTaskSchedDate =
    "Date that task was placed on the queue↵"
    "It will be the same as \"Submitted Date\"↵"
    "except for Repeating Tasks.";
// A single sentence with no marks.
inline constexpr std::string_view TOVNTaskSchedTime = "Time that task was placed on the queue.";
// The ¶ separates the meaning from the note on repeating tasks.
inline constexpr std::string_view TOVNTaskTrigDate =
    "Earliest date that the task will be eligible to be executed.¶"
    "If the task is a repeating task, trigger date and time will be adjusted and used to "
    "schedule future executions as well.";
// Same layout as the trigger date text. The two templates are kept separately.
inline constexpr std::string_view TOVNTaskTrigTime =
    "Earliest time that the task will be eligible to be executed.¶"
    "If the task is a repeating task, trigger date and time will be adjusted and used to "
    "schedule future executions as well.";
// No fields. The trigger rule is described in prose only.
inline constexpr std::string_view TOVNTaskTrigPath =
    "Enter a path name to be used as a task execution trigger.¶"
    "If a trigger path is entered, the task will not be executed until the trigger date and "
    "time are satisified, and the file specified by \"trigger path\" exists.";
// The quoted Yes and No match TOVNYesNoItem's texts.
inline constexpr std::string_view TOVNTaskRepeat =
    "Select \"Yes\" if you wish this task to be automatically repeated at intervals "
    "specified or \"No\" if you wish this task to be executed only once.";
// A single Yes/No sentence with no marks.
inline constexpr std::string_view TOVNTaskRepBegin =
    "Select \"Yes\" if you wish the trigger date of this task to be calculated from the "
    "original trigger date and time when the task is repeated automatically or \"No\" if you "
    "wish the trigger date and time to be calculated from the date and time that the most "
    "recent execution of this task concluded.";
// Integer limits fill the fields. The units named are not part of the template.
inline constexpr std::string_view TOVNTaskRepFreq =
    "Specify the frequency with which this task is to automatically repeat.¶"
    "Values may be from {Min} to {Max}.  Note that the values represent time intervals "
    "calculated based on the repeat frequency units specified elsewhere.";
// The zero rule is prose. Whether 0 passes is decided by the item's range or ZeroAllowed, not by
// this text.
inline constexpr std::string_view TOVNTaskTimeLimit =
    "Specify how many seconds one run of this task may last; a run still going then is "
    "stopped and ends as failed.¶"
    "Values may be from {Min} to {Max}; 0 sets no limit.";
// Integer limits fill both fields in the second paragraph.
inline constexpr std::string_view TOVNTaskRetries =
    "Specify how many times a failed run of this task is tried again before it counts as "
    "failed.¶"
    "Values may be from {Min} to {Max}.";
// The doubling and the one-day cap are described only in prose, and nothing in this header
// computes them.
inline constexpr std::string_view TOVNTaskRetryDelay =
    "Specify how many seconds to wait before the first retry of a failed run; the wait doubles "
    "for each retry after it, up to one day.¶"
    "Values may be from {Min} to {Max}.";
// No marks. The example "1:42,2:7" is literal text.
inline constexpr std::string_view TOVNTaskAfter =
    "List the tasks this task waits for as queue:task pairs separated by commas (for example "
    "1:42,2:7). The task starts only once every one of them has completed, and is cancelled "
    "when one of them fails, is aborted or is cancelled.";
// A single sentence with no marks.
inline constexpr std::string_view TOVNTaskRepUnits =
    "Select task repeat frequency units from the drop down list.";
// The help of kTaskDayMaskInfo in day_masks.cpp. It contains no mark or field.
inline constexpr std::string_view TOVNTaskDayMask = "Weekly or Monthly \"Repeat On Day\" Mask Item";
// This and the submission texts that follow are captions or short notes. Only the date and time
// ones use ¶.
inline constexpr std::string_view TOVNTaskSubUser =
    "User name of the user that originally submitted this task.";
inline constexpr std::string_view TOVNTaskSubIPV4 =
    "IP Address from which the task was originally submitted.";
inline constexpr std::string_view TOVNTaskSubDate =
    "Date that task was originally submitted.¶"
    "In the case of a repeating task, it is the date that the original task was submitted.";
inline constexpr std::string_view TOVNTaskSubTime =
    "Time that the task was originally submitted.¶"
    "In the case of a repeating task, it is the time that the original task was first "
    "submitted.";
// A single sentence with no marks.
inline constexpr std::string_view TOVNTaskClientTypes =
    "Select Submitting Client Type from the drop down list.";
inline constexpr std::string_view TOVNOrigTaskId = "Original Task Id Number For A Repeating Task";
inline constexpr std::string_view TOVNRunQueueId = "Task Run On Queue Id Number";
inline constexpr std::string_view TOVNTaskRunId = "Task Run Id Number";
// A single sentence with no marks. The quoted term is literal.
inline constexpr std::string_view TOVNTaskRunHost =
    "Name of the computer on which the task was executed (Windows \"ComputerName\").";
// This and the run texts that follow have no marks and compose to themselves.
inline constexpr std::string_view TOVNTaskRunBegDate = "Task Run Begin Date.";
inline constexpr std::string_view TOVNTaskRunBegTime = "Task Run Begin Time.";
inline constexpr std::string_view TOVNTaskRunEndDate = "Task Run End Date.";
inline constexpr std::string_view TOVNTaskRunEndTime = "Task Run End Time.";
inline constexpr std::string_view TOVNTaskRunStatus = "Task execution status.";
inline constexpr std::string_view TOVNUserIdNumber = "User Id Number";
// The fields are length limits. The no-spaces rule is prose; the check itself is SpacesAllowed on
// TOVNAscii7StringItem.
inline constexpr std::string_view TOVNUserName =
    "Select a user name.¶"
    "User name may consist of from {Min} to {Max} Ascii printable (7 bit) characters (spaces "
    "are not allowed).¶"
    "User name is provided to allow remote users to connect to the SelvaneScheduler service "
    "and to control remote users' access rights";
// Length limits fill the fields in the second paragraph.
inline constexpr std::string_view TOVNUserTitle =
    "Enter a description for this this user.¶"
    "User description (usually the user's name) may consist of from {Min} to {Max} Ascii "
    "printable (7 bit) characters.¶"
    "User description is provided for documentation only - it will in displays to assist in "
    "identifying users.";
// The first paragraph runs straight into ¶, so the composed text breaks right after "spaces".
inline constexpr std::string_view TOVNPassword =
    "Passwords must be from {Min} to {Max} printable Ascii (7 bit) characters and may not "
    "contain spaces¶"
    "We recommend that a password consist of a mixture of letters, digits, and special "
    "characters.¶"
    "Note that passwords are case sensative.";
// Same characters as TOVNPassword but a separate constant, so editing one does not change the
// other.
inline constexpr std::string_view TOVNPasswordHash =
    "Passwords must be from {Min} to {Max} printable Ascii (7 bit) characters and may not "
    "contain spaces¶"
    "We recommend that a password consist of a mixture of letters, digits, and special "
    "characters.¶"
    "Note that passwords are case sensative.";
// Two paragraphs with On/Off wording and no fields.
inline constexpr std::string_view TOVNForcePassword =
    "Select \"On\" to force this user to change their password at next logon or \"Off\" to "
    "allow their existing password to remain.¶"
    "If this is a new user, or if the user password change is being force by a "
    "lost/forgotten password, then set the password to some acceptable generic value and "
    "force select this option to force the user to change the password on the next logon "
    "attempt.";
// A single sentence with no marks.
inline constexpr std::string_view TOVNUserDeleted =
    "Select \"Delete\" to delete this user or \"Active\" to keep the user in the database";
// Caption-like text with no marks.
inline constexpr std::string_view TOVNIPV4Address = "IP Address (V4)";
// Length limits fill the fields. The wildcard example addresses are literal text.
inline constexpr std::string_view TOVNIPAddressMask =
    "Enter an IP Address mask for access rights.¶"
    "An IP Address mask consist of from {Min} to {Max} characters and must be in the form of "
    "an IP Address (nnn.nnn.nnn.nnn).¶"
    "IP Address may be a unique address or may use \"*\" or \"?\" wild card characters to "
    "describe a range of IP Addresses. For Example: 192.168.200.1?? applies the access "
    "rights associated with this mask to address ranging from 192.168.200.100 thru "
    "192.168.200.199.  Note that the \"?\" wildcard represents a single digit position in "
    "the address while the \"*\" wild card represents any number of positions.";
// Length limits fill the fields in the second paragraph.
inline constexpr std::string_view TOVNAddrTitle =
    "Enter a description for this IP Address mask.¶"
    "IP Address description may consist of from {Min} to {Max} Ascii printable (7 bit) "
    "characters.¶"
    "IP Address description is provided for documentation only - it will in displays to "
    "assist in identifying IP Address masks.";
// This and the right texts that follow are single Yes/No paragraphs with no marks or fields.
inline constexpr std::string_view TOVNRightCoreConfig =
    "Select \"Yes\" to allow this user to modify SelvaneScheduler \"Core Service\" "
    "configuration parameters.  Note that this access right should be restricted to a very "
    "few users that are acting as \"System Administrators\" for SelvaneScheduler.";
inline constexpr std::string_view TOVNRightRightsUser =
    "Select \"Yes\" to allow this user to modify the access rights of other SelvaneScheduler "
    "users (a user is someone who will connect to the SelvaneScheduler service via "
    "\"SelvaneSchedRQM - Remote Queue Manager\" to monitor or control the SelvaneScheduler "
    "service).  Note that this access right should be restricted to a very few users that "
    "are acting as \"System Administrators\" for SelvaneScheduler.";
inline constexpr std::string_view TOVNRightRightsIPAddress =
    "Select \"Yes\" to allow this user to modify the access rights associated with specific "
    "IP Addresses (or subnets).  This function allows remote access to SelvaneScheduler to "
    "be restricted by the IP Address of the machine from which the connection is being "
    "attempted.  Note that this access right should be restricted to a very few users that "
    "are acting as \"System Administrators\" for SelvaneScheduler.";
inline constexpr std::string_view TOVNRightQueueConfig =
    "Select \"Yes\" to allow this user to add new queues (within system limits) and modify "
    "existing queue configuration parameters.  Note that this access right should be "
    "restricted to a very few users that are acting as \"System Administrators\" for "
    "SelvaneScheduler.";
inline constexpr std::string_view TOVNRightQueueStatus =
    "Select \"Yes\" to allow this user modify the operational status of SelvaneScheduler "
    "queues.  Queues may be set to \"Ready\" (new tasks may be added and eligible tasks may "
    "begin execution), \"Held\" (new tasks may be added but eligible tasks will not begin "
    "execution), or \"Disabled\" (new tasks may not be added nor will eligible tasks begin "
    "execution).  This is an operational responsibility and need not be reserved for "
    "SelvaneScheduler \"System Administrators\".";
inline constexpr std::string_view TOVNRightTaskConfig =
    "Select \"Yes\" to allow this user to modify the configuration of an existing "
    "SelvaneScheduler task.";
inline constexpr std::string_view TOVNRightTaskSchedule =
    "Select \"Yes\" to allow this user to add new tasks to an SelvaneScheduler queue.";
inline constexpr std::string_view TOVNRightTaskStatus =
    "Select \"Yes\" to allow this user to modify the status of an existing SelvaneScheduler "
    "task.  This right will allow the user to \"Hold\" a task that is waiting for execution "
    "or \"Release\" a task that has been previously \"Held\".  It will not allow the user to "
    "\"Cancel\" or \"Abort\" a task.";
inline constexpr std::string_view TOVNRightTaskCancel =
    "Select \"Yes\" to allow this user to \"Cancel\" a scheduled (but not executing) task.  "
    "A Cancelled task will never be eligible for execution (it must be rescheduled as a new "
    "task).  Only tasks in \"Held\" status may be cancelled.";
inline constexpr std::string_view TOVNRightTaskAbort =
    "Select \"Yes\" to allow this user to \"abort\" an executing task.  Aborting a task is "
    "only allowed for \"Running\" tasks and will cause  the process in which the task is "
    "running to be terminated which may result in unpredictable results.";
inline constexpr std::string_view TOVNRightPurgeTasks =
    "Select \"Yes\" to allow this user to manually force the purging of completed tasks or "
    "\"No\" to forbid this user from manually forcing the purging of completed tasks";
// The ¶ separates the note that the property is read-only from the meaning of Idle and Busy.
inline constexpr std::string_view TOVNQueueRunStatus =
    "This is a read only property that indicates the task execution status of the queue.¶"
    "If it shows \"Idle\" then there is no task currently executing, and if it show \"Busy\" "
    "then there is a task executing.";
// Refers to the same characters as TOVNTaskRepeat, so the two always compose alike.
inline constexpr std::string_view TOVNTaskRepeating = TOVNTaskRepeat;
// Composes to an empty help text.
inline constexpr std::string_view TOVNRightUndefined = "";

}  // namespace selvane::help_text
