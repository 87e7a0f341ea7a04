#pragma once
// The texts with which the remote client reports a failed request, and the acknowledgements it
// turns into result texts. The block-level texts live with the block reader
// (protocol/protocol_texts.h). Constants only.

#include <string_view>

namespace selvane::client_text {

// Transport: followed by the service URL.
inline constexpr std::string_view kFailedToConnect = "Failed To Connect To ";
// A reply longer than any the service sends (the synchronization reply limit).
inline constexpr std::string_view kReplyTooLarge = "Reply Too Large From ";
// TLS (an https:// service URL), each followed by the service URL and then the reason: the
// service's certificate was not trusted (nothing was sent), or the handshake failed otherwise
// (for example a service without TLS). Never retried without TLS.
inline constexpr std::string_view kTlsNotTrusted = "TLS Certificate Not Trusted From ";
inline constexpr std::string_view kTlsFailed = "TLS Handshake Failed With ";
// A service that takes TLS only, asked without it; followed by the service URL.
inline constexpr std::string_view kTlsRequiredBy = "TLS Required By The Service - Use https:// - ";

// Reply header checks; the sequence faults follow kInvalidResponseHeaderPrefix.
inline constexpr std::string_view kInvalidResponseHeaderPrefix = "Invalid Response Header - ";
inline constexpr std::string_view kInvalidResponseHeaderRequest = "Invalid Response Header Request";

// A failure inside the parser of one reply kind: the prefix, then the parser's own message.
inline constexpr std::string_view kInvalidLogonResponse = "Invalid Logon Response - ";
inline constexpr std::string_view kInvalidSynchResponse = "Invalid Synch Response - ";
inline constexpr std::string_view kInvalidUpdateResponse = "Invalid Update Response - ";
inline constexpr std::string_view kInvalidAddNewResponse = "Invalid Add New Response - ";
inline constexpr std::string_view kInvalidPurgeResponse = "Invalid Purge Response - ";

// Logon reply.
inline constexpr std::string_view kInvalidLogonUser = "Invalid Logon User";
inline constexpr std::string_view kUnableToApplyRights = "Unable To Apply User Access Rights";

// Synchronization reply blocks that do not fit the local model.
inline constexpr std::string_view kUnknownQueue = "Queue Not In Local Queue List";
inline constexpr std::string_view kNoCurrentQueue = "No Current Queue For Task Details";
inline constexpr std::string_view kUnknownTask = "Task Not In Local Task List";
inline constexpr std::string_view kInvalidSubmitAddress = "Invalid Task Submitting Address";
inline constexpr std::string_view kInvalidWeekMask = "Invalid Task Week Mask";
inline constexpr std::string_view kInvalidMonthMask = "Invalid Task Month Mask";
inline constexpr std::string_view kInvalidUserRights = "Invalid User Access Rights Text";
inline constexpr std::string_view kInvalidTaskPage = "Task Page Does Not Answer The Request";
inline constexpr std::string_view kInvalidRunOutput = "Run Output Does Not Answer The Request";
inline constexpr std::string_view kInvalidWaitReasons = "Wait Reasons Do Not Answer The Request";
inline constexpr std::string_view kInvalidNextTriggers = "Trigger Times Do Not Answer The Request";
// A service that predates a synchronization target refuses it; the clients say so.
inline constexpr std::string_view kNoWaitReasons =
    "This service does not support explaining why tasks wait";
inline constexpr std::string_view kNoNextTriggers =
    "This service does not support listing next trigger times";

// Acknowledgements.
inline constexpr std::string_view kUpdateSuccessful = "Update Successful";
inline constexpr std::string_view kAddNewSuccessful = "Add New Successful";

// The operation wrapper's text when a step failed without a message of its own.
inline constexpr std::string_view kUnableToParseResponse = "Unable To Parse Response";
// An update of an item whose class no value block carries.
inline constexpr std::string_view kItemNotUpdatable = "Item Class Has No Update Value Block";

// A service that predates run control refused a request that carries it.
inline constexpr std::string_view kNoRunControl =
    "this service does not support time limits, retries or tasks that wait for other tasks";

// Between a failure message and the detail that follows it.
inline constexpr std::string_view kDetailBreak = "\r\n\n";

}  // namespace selvane::client_text
