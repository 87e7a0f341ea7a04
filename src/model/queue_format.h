#pragma once
// The queue document: element and attribute names and the reader's detail codes. Constants
// only; the reader and writer live in queue_details.cpp.
//
// The document, one element per line:
//   <?xml version="1.0"?>
//   <!-- SelvaneScheduler Queue Details -->
//   <VNQueueConfig QueueId=".." Version=".." Title="..">
//    <General Status=".." FreqSecs=".." TaskPath=".." Type=".."/>
//    <Tasks Count="..">
//     <Task Id=".."/>                   one per task id, in id order
//    </Tasks>
//   </VNQueueConfig>

#include <string_view>

#include "model/document.h"

namespace selvane::queue_format {

inline constexpr std::string_view kComment = "SelvaneScheduler Queue Details";

inline constexpr std::string_view kRoot = "VNQueueConfig";
inline constexpr std::string_view kQueueId = "QueueId";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kTitle = "Title";

inline constexpr std::string_view kGeneral = "General";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kPollSeconds = "FreqSecs";
inline constexpr std::string_view kTaskFolder = "TaskPath";
// Written for Shared queues only.
inline constexpr std::string_view kType = "Type";

// A counted id list (kListCount, kListId).
inline constexpr std::string_view kTasks = "Tasks";
inline constexpr std::string_view kTask = "Task";

// Reader detail codes, the StreamError of result 20.
inline constexpr DeclarationCodes kDeclarationCodes{"PQDX0", "PQDX1"};
inline constexpr DocumentRoot::Codes kRootCodes{"PQDK1", "PQDK2", "PQDK3", "PQDK4", "PQDK5"};
inline constexpr const char* kSecondGeneral = "PQDG1";
inline constexpr const char* kBadGeneral = "PQDG2";
inline constexpr CountedIdList::Codes kTaskListCodes{"PQDT1", "PQDT2", "PQDT3",
                                                     "PQDJ1", "PQDJ2", "PQDJ3"};
inline constexpr const char* kUnknownElement = "PQD99";
inline constexpr const char* kIncomplete = "PQDXX";

}  // namespace selvane::queue_format
