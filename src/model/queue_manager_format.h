#pragma once
// The queue manager document: element names, the root's attribute and the reader's detail
// codes. Constants only; the reader and writer live in queue_manager.cpp, whose table of
// settings names the attributes of the four settings elements.
//
// The document, one element per line:
//   <?xml version="1.0"?>
//   <!-- SelvaneScheduler Queue Manager -->
//   <VNQueueManager Version="..">
//    <Defaults BaseScan=".." TCPPort=".." StartDelay=".." FreqSecs=".." MaxExecs=".."
//    TaskPath=".."/> <MaxValues Queues=".." Tasks=".." Runs=".."/> <Logging Security=".." ...
//    BTSAudit=".."/> <Purging Status=".." ... Failed=".."/> <Queues Count="..">
//     <Queue Id=".."/>                  one per queue, in id order
//    </Queues>
//   </VNQueueManager>

#include <string_view>

#include "model/document.h"

namespace selvane::queue_manager_format {

inline constexpr std::string_view kComment = "SelvaneScheduler Queue Manager";

inline constexpr std::string_view kRoot = "VNQueueManager";
inline constexpr std::string_view kVersion = "Version";

inline constexpr std::string_view kDefaults = "Defaults";
inline constexpr std::string_view kMaxValues = "MaxValues";
inline constexpr std::string_view kLogging = "Logging";
inline constexpr std::string_view kPurging = "Purging";
// An attribute of MaxValues that earlier releases wrote; read and not kept.
inline constexpr std::string_view kShares = "Shares";

// A settings element: it stands alone, once, with its settings as attributes.
struct SettingsElement {
  std::string_view name;
  const char* secondCode;  // detail code of a second such element
  const char* parseCode;   // detail code of an attribute it does not take
  bool required;           // the document is refused without it
};

inline constexpr SettingsElement kSettingsElements[] = {
    {kDefaults, "PQMD1", "PQMD2", true},
    {kMaxValues, "PQMM1", "PQMM2", true},
    {kLogging, "PQML1", "PQML2", false},
    {kPurging, "PQMP1", "PQMP2", false},
};

// A counted id list (kListCount, kListId).
inline constexpr std::string_view kQueues = "Queues";
inline constexpr std::string_view kQueue = "Queue";

// Reader detail codes, the StreamError of result 20.
inline constexpr DeclarationCodes kDeclarationCodes{"PQMX0", "PQMX1"};
inline constexpr DocumentRoot::Codes kRootCodes{"PQMK1", "PQMK2", "PQMK3", "PQMK4", "PQMK5"};
inline constexpr CountedIdList::Codes kQueueListCodes{"PQMQ1", "PQMQ2", "PQMQ3",
                                                      "PQMX1", "PQMX2", "PQMX3"};
inline constexpr const char* kUnknownElement = "PQM99";
inline constexpr const char* kIncomplete = "PQMXX";

}  // namespace selvane::queue_manager_format
