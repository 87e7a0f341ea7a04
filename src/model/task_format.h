#pragma once
// The task document: element and attribute names and the reader's detail codes. Constants
// only; the reader and writer live in task_details.cpp.
//
// The document, one element per line:
//   <?xml version="1.0"?>
//   <!-- SelvaneScheduler Task Details -->
//   <VNQueueTask TaskId=".." OrigId=".." Version="..">
//    <General QueueId=".." Title=".."/>
//    <Command CmdFile=".." Params=".."/>
//    <Scheduled Priority=".." Status=".." Date=".." Time=".."/>
//    <Trigger Date=".." Time=".." Present=".."/>
//    <Repeat Status=".." Units=".." WeekMask=".." MonthMask=".." Interval=".." From=".."/>
//    <Submitter User=".." IPV4=".." Client=".." Date=".." Time=".."/>
//    <LastRun QueueId=".." RunId=".." Host=".." BegDate=".." BegTime=".." EndDate=".."
//             EndTime=".." EndStat=".." JobId=".." Output=".."/>
//    <RunControl TimeLimit=".." Retries=".." RetryDelay=".." After=".." Attempt=".."
//                RetryDate=".." RetryTime=".."/>
//   </VNQueueTask>
//
// RunControl is written only for a task with a run-control setting or a retry under way, and
// holds only the attributes that are set, so the documents of other tasks are unchanged.

#include <string_view>

#include "model/document.h"

namespace selvane::task_format {

inline constexpr std::string_view kComment = "SelvaneScheduler Task Details";
inline constexpr std::string_view kRoot = "VNQueueTask";

// Elements inside the root.
inline constexpr std::string_view kGeneral = "General";
inline constexpr std::string_view kCommand = "Command";
inline constexpr std::string_view kScheduled = "Scheduled";
inline constexpr std::string_view kTrigger = "Trigger";
inline constexpr std::string_view kRepeat = "Repeat";
inline constexpr std::string_view kSubmitter = "Submitter";
inline constexpr std::string_view kLastRun = "LastRun";
inline constexpr std::string_view kRunControl = "RunControl";

// Attributes; a name may stand in more than one element.
inline constexpr std::string_view kQueueId = "QueueId";
inline constexpr std::string_view kTitle = "Title";
inline constexpr std::string_view kCommandFile = "CmdFile";
inline constexpr std::string_view kParameters = "Params";
inline constexpr std::string_view kPriority = "Priority";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kDate = "Date";
inline constexpr std::string_view kTime = "Time";
inline constexpr std::string_view kTriggerPath = "Present";
inline constexpr std::string_view kUnits = "Units";
inline constexpr std::string_view kWeekMask = "WeekMask";
inline constexpr std::string_view kMonthMask = "MonthMask";
inline constexpr std::string_view kInterval = "Interval";
inline constexpr std::string_view kFrom = "From";
inline constexpr std::string_view kUser = "User";
inline constexpr std::string_view kAddress = "IPV4";
inline constexpr std::string_view kClient = "Client";
inline constexpr std::string_view kRunId = "RunId";
inline constexpr std::string_view kHost = "Host";
inline constexpr std::string_view kBeginDate = "BegDate";
inline constexpr std::string_view kBeginTime = "BegTime";
inline constexpr std::string_view kEndDate = "EndDate";
inline constexpr std::string_view kEndTime = "EndTime";
inline constexpr std::string_view kEndStatus = "EndStat";
// Written for cluster runs only.
inline constexpr std::string_view kJobId = "JobId";
// The number of the output file of a run under way here, written only while it runs.
inline constexpr std::string_view kOutputRun = "Output";
// RunControl's attributes.
inline constexpr std::string_view kTimeLimit = "TimeLimit";
inline constexpr std::string_view kRetries = "Retries";
inline constexpr std::string_view kRetryDelay = "RetryDelay";
inline constexpr std::string_view kAfter = "After";
inline constexpr std::string_view kAttempt = "Attempt";
inline constexpr std::string_view kRetryDate = "RetryDate";
inline constexpr std::string_view kRetryTime = "RetryTime";
inline constexpr std::string_view kTaskId = "TaskId";
inline constexpr std::string_view kOriginalId = "OrigId";
inline constexpr std::string_view kVersion = "Version";

// Reader detail codes, the StreamError of result 20; each element inside the root has its own
// pair (a second such element, an attribute it does not take), beside it in task_details.cpp.
inline constexpr DeclarationCodes kDeclarationCodes{"PTDX0", "PTDX1"};
inline constexpr DocumentRoot::Codes kRootCodes{"PTDK1", "PTDK2", "PTDK3", "PTDK4", "PTDK5"};
inline constexpr const char* kIncomplete = "PTDXX";

}  // namespace selvane::task_format
