#pragma once
// The result rule of the protocol library: nothing that arrives from outside makes it throw.
// Reading a message (BlockReader::Read, DecipherMessage) answers false, or a result whose `ok`
// is false, with the text to show; writing a block that would not fit answers false. Only a
// caller's broken contract throws: a field placed outside its block (std::out_of_range) or a
// message to encipher shorter than its seed (SelvaneError).
//
// The byte layout of the remote management protocol: the message header, the response header,
// the block header and every block, with the kinds, targets and reply codes that name them.
// Offsets are 0-based from the start of a block's fixed part; all integers are little-endian.
// Constants only. The readers and writers are block_reader.h and block_writer.h; the envelope
// that enciphers a whole message is message_envelope.h.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace selvane::protocol::format {

// Field kinds. A Text of capacity N is a length byte L (0 to N) followed by N character bytes
// of which the first L are the text: N + 1 bytes in all.
struct I32 {
  std::size_t offset;
};
struct U16 {
  std::size_t offset;
};
// One byte: a flag (0 off, 1 on) or a single character.
struct U8 {
  std::size_t offset;
};
struct Text {
  std::size_t offset;
  std::size_t capacity;
};

inline constexpr std::size_t kI32Size = 4;
inline constexpr std::size_t kU16Size = 2;
inline constexpr std::size_t kU8Size = 1;
inline constexpr std::size_t TextSize(Text field) { return field.capacity + 1; }
inline constexpr std::size_t End(I32 field) { return field.offset + kI32Size; }
inline constexpr std::size_t End(U16 field) { return field.offset + kU16Size; }
inline constexpr std::size_t End(Text field) { return field.offset + TextSize(field); }

// The first four bytes of every message travel in clear: the sequence number, which seeds the key.
inline constexpr I32 kSeed{0};
inline constexpr std::size_t kSeedSize = kI32Size;

// The longest variable part a reader accepts. No block can need more: the largest, a task's
// nine texts at their longest, takes 1,123 bytes.
inline constexpr int32_t kMaxVariableLength = 2048;

// The largest text any field or variable part can hold (one length byte).
inline constexpr std::size_t kMaxTextLength = 255;

// The marker of every message header, echoed in the response header.
inline constexpr std::string_view kMarker = "$$$VN$$$";

// Message header (first in every request).
namespace mh {
inline constexpr I32 kSequence{0};
inline constexpr Text kMarker{4, 8};
// 13 to 16: reserved, zero.
inline constexpr Text kUserName{17, 16};
inline constexpr Text kPasswordHash{34, 32};
inline constexpr Text kHostText{67, 30};
inline constexpr Text kComputerName{98, 30};
inline constexpr I32 kLogonMode{129};
inline constexpr I32 kQueueNumber{133};
inline constexpr I32 kTaskNumber{137};
inline constexpr I32 kSequenceCopy{141};
inline constexpr I32 kClientDate{145};
inline constexpr I32 kClientTime{149};
inline constexpr U16 kRequestKind{153};
inline constexpr U16 kRequestTarget{155};
inline constexpr std::size_t kSize = 157;
static_assert(End(kMarker) + 4 == kUserName.offset && End(kComputerName) == kLogonMode.offset);
static_assert(End(kRequestTarget) == kSize);

// The validity rules of a header.
inline constexpr std::size_t kMinUserNameLength = 3;
inline constexpr std::size_t kPasswordHashLength = 32;
inline constexpr uint16_t kMaxRequestTarget = 32;
}  // namespace mh

// Logon modes (message header offset 129).
namespace logon_mode {
inline constexpr int32_t kInteractive = 1;
inline constexpr int32_t kBatch = 2;
inline constexpr int32_t kMonitor = 3;
// A logon from the service's own machine, which the service refuses.
inline constexpr int32_t kLocal = 4;
}  // namespace logon_mode

// Request kinds: the message header's request kind, and the kind of every block header in the
// request and in its reply.
namespace kind {
inline constexpr uint16_t kLogon = 1;
inline constexpr uint16_t kSynch = 2;
inline constexpr uint16_t kUpdate = 3;
inline constexpr uint16_t kAddNew = 4;
inline constexpr uint16_t kPurge = 5;
// The kind of the block header that ends a message.
inline constexpr uint16_t kTerminator = 9999;
}  // namespace kind

// The request target a client puts in the message header for each request kind.
namespace header_target {
inline constexpr uint16_t kLogon = 0;
inline constexpr uint16_t kSynch = 1;
inline constexpr uint16_t kUpdate = 2;
inline constexpr uint16_t kAddNew = 3;
inline constexpr uint16_t kPurge = 5;
}  // namespace header_target

// Response header (first in every reply).
namespace response {
inline constexpr I32 kSequence{0};
inline constexpr Text kMarker{4, 8};
// 13 to 16: reserved, zero.
inline constexpr U16 kRequestKind{17};
inline constexpr U16 kRequestTarget{19};
inline constexpr I32 kServiceDate{21};
inline constexpr I32 kServiceTime{25};
inline constexpr I32 kClientDate{29};
inline constexpr I32 kClientTime{33};
inline constexpr I32 kSequenceCopy{37};
inline constexpr I32 kStatusCode{41};
inline constexpr Text kStatusText{45, 30};
inline constexpr std::size_t kSize = 76;
static_assert(End(kMarker) + 4 == kRequestKind.offset && End(kStatusText) == kSize);

inline constexpr int32_t kStatusOK = 200;
// A synchronization request refused as a whole, an unknown target among its blocks included.
inline constexpr int32_t kStatusSynchFailed = 104;
// An update or add-new request refused as a whole, an unknown item or target included.
inline constexpr int32_t kStatusUpdateFailed = 105;
inline constexpr int32_t kStatusAddNewFailed = 106;
}  // namespace response

// Block header, before every block.
namespace nmb {
inline constexpr U16 kKind{0};
// The block target in a request, the reply code in a reply.
inline constexpr U16 kTarget{2};
// The size of the fixed part that follows; 0 when nothing follows.
inline constexpr I32 kLength{4};
inline constexpr std::size_t kSize = 8;
static_assert(End(kLength) == kSize);
}  // namespace nmb

// The largest body of a synchronization reply's blocks: the service refuses a request whose
// reply would need more. The largest reply stream a client reads: such a body with its response
// header and terminator, in the envelope (whose final group adds at most one group).
inline constexpr std::size_t kMaxSynchReply = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxReplyStream = kMaxSynchReply + response::kSize + nmb::kSize + 8;

// Block targets of requests.
namespace target {
inline constexpr uint16_t kSyncQueueManager = 10;
inline constexpr uint16_t kSyncQueue = 11;
inline constexpr uint16_t kSyncQueueTasks = 12;
inline constexpr uint16_t kSyncTask = 13;
inline constexpr uint16_t kSyncCommandList = 14;
// The reach of the cluster that runs the Shared queues' tasks (O must be 0; the version is not
// used). Services that predate it refuse it with the whole request.
inline constexpr uint16_t kSyncClusterState = 15;
inline constexpr uint16_t kSyncUser = 16;
// The type of every queue (O must be 0; the version is not used). Services that predate queue
// types refuse it with the whole request.
inline constexpr uint16_t kSyncQueueTypes = 17;
// One page of a queue's tasks in task id order (an STPM follows instead of an SRM). Services
// that predate pages refuse it with the whole request.
inline constexpr uint16_t kSyncTaskPage = 18;
// A window of one run's output (an SORM follows instead of an SRM).
inline constexpr uint16_t kSyncRunOutput = 19;
inline constexpr uint16_t kUpdateSystem = 20;
inline constexpr uint16_t kUpdateUser = 21;
inline constexpr uint16_t kUpdateQueue = 23;
inline constexpr uint16_t kUpdateTask = 24;
inline constexpr uint16_t kUpdateOwnPassword = 25;
// The run control of a queue's tasks: the SRM's object number is the queue, its version field
// a task id (0: every task of the queue that has run control, each in an STCRB). Services that
// predate run control refuse it with the whole request.
inline constexpr uint16_t kSyncTaskControl = 26;
inline constexpr uint16_t kAddTask = 30;
inline constexpr uint16_t kAddQueue = 31;
inline constexpr uint16_t kAddUser = 32;
// Add a task with run control (ATCRB); answered as an ATRB is. Services that predate run
// control refuse it with the whole request.
inline constexpr uint16_t kAddTaskWithControl = 33;
// Why tasks of a queue wait (an SWRM follows instead of an SRM): one task's reasons, or those
// of every Ready or Held task of the queue. Services that predate it refuse it with the whole
// request.
inline constexpr uint16_t kSyncWaitReasons = 50;
// The next trigger times of one task (an SNTM follows instead of an SRM). Services that predate
// it refuse it with the whole request.
inline constexpr uint16_t kSyncNextTriggers = 51;

// The targets above that the base protocol lacks, in order: a service that predates one of them
// refuses it with the whole request, and a client asks for it only where it needs what it
// brings.
inline constexpr uint16_t kExtensionTargets[] = {
    kSyncClusterState, kSyncQueueTypes,     kSyncTaskPage,    kSyncRunOutput,
    kSyncTaskControl,  kAddTaskWithControl, kSyncWaitReasons, kSyncNextTriggers};
}  // namespace target

// Reply codes, the target field of a reply's block headers.
namespace reply_code {
inline constexpr uint16_t kLogon = 1;
inline constexpr uint16_t kPurgeRefused = 105;
inline constexpr uint16_t kQueueManager = 110;
inline constexpr uint16_t kQueue = 111;
inline constexpr uint16_t kQueueOfTasks = 112;
inline constexpr uint16_t kTask = 113;
inline constexpr uint16_t kCommandFile = 114;
inline constexpr uint16_t kClusterState = 115;
inline constexpr uint16_t kUser = 116;
inline constexpr uint16_t kQueueType = 117;
inline constexpr uint16_t kTaskPage = 118;
inline constexpr uint16_t kRunOutput = 119;
inline constexpr uint16_t kTaskControl = 126;
inline constexpr uint16_t kWaitReason = 150;
inline constexpr uint16_t kNextTrigger = 151;
inline constexpr uint16_t kSystemRejected = 120;
inline constexpr uint16_t kUserRejected = 121;
inline constexpr uint16_t kQueueRejected = 123;
inline constexpr uint16_t kTaskRejected = 124;
inline constexpr uint16_t kAddTaskRejected = 130;
inline constexpr uint16_t kAddQueueRejected = 131;
inline constexpr uint16_t kAddUserRejected = 132;
inline constexpr uint16_t kPurgeDone = 1005;
inline constexpr uint16_t kQueueManagerUnchanged = 1010;
inline constexpr uint16_t kQueueUnchangedIdle = 1011;
inline constexpr uint16_t kQueueOfTasksUnchanged = 1012;
inline constexpr uint16_t kTaskUnchanged = 1013;
// Never sent by the service; clients have always taken it as an unchanged reply.
inline constexpr uint16_t kUnchangedSpare = 1014;
inline constexpr uint16_t kQueueUnchangedBusy = 1015;
inline constexpr uint16_t kUserUnchanged = 1016;
inline constexpr uint16_t kSystemApplied = 1020;
inline constexpr uint16_t kUserApplied = 1021;
inline constexpr uint16_t kQueueApplied = 1023;
inline constexpr uint16_t kTaskApplied = 1024;
inline constexpr uint16_t kTaskAdded = 1030;
inline constexpr uint16_t kQueueAdded = 1031;
inline constexpr uint16_t kUserAdded = 1032;
inline constexpr uint16_t kTaskNotListed = 2013;
// Update replies: a rejection code lies in [kFirstRejected, kLastRejected], an acceptance code in
// [kFirstApplied, kLastApplied] (the codes in between are never sent but always understood).
inline constexpr uint16_t kFirstRejected = 120;
inline constexpr uint16_t kLastRejected = 124;
inline constexpr uint16_t kFirstApplied = 1020;
inline constexpr uint16_t kLastApplied = 1024;
}  // namespace reply_code

// SRM, synchronization request.
namespace srm {
inline constexpr I32 kObjectNumber{0};
inline constexpr I32 kVersion{4};
inline constexpr std::size_t kSize = 8;
}  // namespace srm

// URM, update request; one value block follows it without a block header.
namespace urm {
inline constexpr I32 kFirstNumber{0};
inline constexpr I32 kSecondNumber{4};
inline constexpr I32 kItemNumber{8};
inline constexpr std::size_t kSize = 12;
}  // namespace urm

// URIV, integer values: the value the client last saw, then the new value.
namespace uriv {
inline constexpr I32 kOldValue{0};
inline constexpr I32 kNewValue{4};
inline constexpr std::size_t kSize = 8;
}  // namespace uriv

// URBV, flag values.
namespace urbv {
inline constexpr U8 kOldValue{0};
inline constexpr U8 kNewValue{1};
inline constexpr std::size_t kSize = 2;
}  // namespace urbv

// URSV, text values; URRV, a task's repeating rule text, has the same layout.
namespace ursv {
inline constexpr Text kOldValue{0, 255};
inline constexpr Text kNewValue{256, 255};
inline constexpr std::size_t kSize = 512;
static_assert(End(kOldValue) == kNewValue.offset && End(kNewValue) == kSize);
}  // namespace ursv

// ATRB, add task; ATVB follows.
namespace atrb {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kStatus{4};
inline constexpr I32 kPriority{8};
inline constexpr I32 kTriggerDate{12};
inline constexpr I32 kTriggerTime{16};
inline constexpr U8 kRepeating{20};
inline constexpr I32 kRepeatUnits{21};
inline constexpr I32 kRepeatFrequency{25};
inline constexpr U8 kRepeatFromStart{29};
inline constexpr I32 kClientType{30};
inline constexpr I32 kVariableLength{34};
inline constexpr std::size_t kSize = 38;
static_assert(End(kVariableLength) == kSize);
}  // namespace atrb

// ATCRB, add task with run control: the fields of ATRB at the same places, then the time limit
// (seconds, 0: none), the retries and the first retry delay (seconds); ATCVB follows: the texts
// of ATVB, then the After list ("1:42,2:7", at most 255).
namespace atcrb {
inline constexpr I32 kTimeLimit{34};
inline constexpr I32 kRetries{38};
inline constexpr I32 kRetryDelay{42};
inline constexpr I32 kVariableLength{46};
inline constexpr std::size_t kSize = 50;
static_assert(atrb::kClientType.offset + kI32Size == kTimeLimit.offset);
static_assert(End(kVariableLength) == kSize);
inline constexpr std::size_t kAfter = 255;
}  // namespace atcrb

// The task texts of ATVB and STVB, in this order, with their longest lengths.
namespace task_texts {
inline constexpr std::size_t kTitle = 30;
inline constexpr std::size_t kCommand = 255;
inline constexpr std::size_t kParameters = 255;
inline constexpr std::size_t kTriggerPath = 255;
inline constexpr std::size_t kWeekMask = 3;
inline constexpr std::size_t kMonthMask = 15;
inline constexpr std::size_t kSubmitUser = 16;
inline constexpr std::size_t kSubmitAddress = 30;
// STVB only, after the others.
inline constexpr std::size_t kRunHost = 255;
}  // namespace task_texts

// AURB, add user; AUVB follows: user name, user title, password hash (255 each at most).
namespace aurb {
inline constexpr U8 kForceNewPassword{0};
inline constexpr U8 kProfileLetter{1};
inline constexpr I32 kVariableLength{2};
inline constexpr std::size_t kSize = 6;
static_assert(End(kVariableLength) == kSize);
}  // namespace aurb

// LRB, logon reply.
namespace lrb {
inline constexpr I32 kUserNumber{0};
inline constexpr U8 kForceNewPassword{4};
inline constexpr Text kUserName{5, 16};
inline constexpr Text kUserTitle{22, 30};
inline constexpr Text kRightsText{53, 15};
inline constexpr I32 kRightsVersion{69};
inline constexpr std::size_t kSize = 73;
static_assert(End(kUserName) == kUserTitle.offset && End(kUserTitle) == kRightsText.offset);
static_assert(End(kRightsText) == kRightsVersion.offset && End(kRightsVersion) == kSize);
}  // namespace lrb

// SQMRB, queue manager reply; SMVB follows: the service's computer name, a reserved text sent
// empty, the default queue task folder and the backup folder (255 each at most).
namespace sqmrb {
inline constexpr I32 kSystemPoll{0};
inline constexpr I32 kDefaultQueuePoll{4};
inline constexpr I32 kStartUpDelay{8};
inline constexpr I32 kQueueCount{12};
inline constexpr I32 kMaxQueues{16};
inline constexpr I32 kMaxTasksPerQueue{20};
inline constexpr I32 kMaxRunning{24};
inline constexpr I32 kMaxUsers{28};
inline constexpr U8 kIPSecurity{32};
// 33: reserved, zero.
inline constexpr U8 kLogSecurity{34};
inline constexpr U8 kLogExceptions{35};
inline constexpr U8 kLogCoreAudit{36};
inline constexpr U8 kLogUserAudit{37};
inline constexpr U8 kLogTaskAudit{38};
inline constexpr U8 kLogHttpAudit{39};
inline constexpr U8 kLogHttpTrace{40};
inline constexpr U8 kLogBTSAudit{41};
inline constexpr U8 kPurgeTasks{42};
inline constexpr U8 kPurgeTasksAuto{43};
inline constexpr U8 kPurgeOnTaskEnd{44};
inline constexpr I32 kPurgeTimeOfDay{45};
inline constexpr I32 kLastPurgeDate{49};
inline constexpr U8 kPurgeArchive{53};
inline constexpr U8 kPurgeKeepBasis{54};
inline constexpr I32 kPurgeKeepAbort{55};
inline constexpr I32 kPurgeKeepCancel{59};
inline constexpr I32 kPurgeKeepDone{63};
inline constexpr I32 kPurgeKeepFailed{67};
inline constexpr U8 kBackupOnStart{71};
inline constexpr I32 kBackupCycle{72};
// 76 to 80: reserved, zero.
inline constexpr I32 kVersion{81};
inline constexpr I32 kVariableLength{85};
inline constexpr std::size_t kSize = 89;
static_assert(End(kPurgeKeepFailed) == kBackupOnStart.offset && End(kVariableLength) == kSize);
}  // namespace sqmrb

// SQRB, queue reply; SQVB follows: the queue title, then its task folder.
namespace sqrb {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kStatus{4};
inline constexpr I32 kPollInterval{8};
inline constexpr U8 kBusy{12};
inline constexpr I32 kVersion{13};
inline constexpr I32 kVariableLength{17};
inline constexpr std::size_t kSize = 21;
static_assert(End(kVariableLength) == kSize);

inline constexpr std::size_t kTitle = 30;
inline constexpr std::size_t kTaskFolder = 255;
}  // namespace sqrb

// SQTRB, the type of one queue: on for a Shared queue, off for a Standard one.
namespace sqtrb {
inline constexpr I32 kQueueNumber{0};
inline constexpr U8 kShared{4};
inline constexpr std::size_t kSize = 5;
}  // namespace sqtrb

// SCSRB, the reach of the Shared queues' cluster: whether it is out of reach, since when (the
// service's local date YYYYMMDD and time HHMMSScc; 0 while it is in reach) and why.
namespace scsrb {
inline constexpr U8 kUnreachable{0};
inline constexpr I32 kSinceDate{1};
inline constexpr I32 kSinceTime{5};
inline constexpr Text kCause{9, 255};
inline constexpr std::size_t kSize = 265;
static_assert(End(kCause) == kSize);
}  // namespace scsrb

// STRB, task reply; STVB follows (task_texts).
namespace strb {
inline constexpr I32 kTaskNumber{0};
inline constexpr I32 kStatus{4};
inline constexpr I32 kPriority{8};
inline constexpr I32 kScheduledDate{12};
inline constexpr I32 kScheduledTime{16};
inline constexpr I32 kTriggerDate{20};
inline constexpr I32 kTriggerTime{24};
inline constexpr U8 kRepeating{28};
inline constexpr I32 kRepeatUnits{29};
inline constexpr I32 kRepeatFrequency{33};
inline constexpr U8 kRepeatFromStart{37};
inline constexpr I32 kSubmitDate{38};
inline constexpr I32 kSubmitTime{42};
inline constexpr I32 kRunQueueNumber{46};
inline constexpr I32 kOrigTaskNumber{50};
inline constexpr I32 kRunNumber{54};
inline constexpr I32 kRunBeginDate{58};
inline constexpr I32 kRunBeginTime{62};
inline constexpr I32 kRunEndDate{66};
inline constexpr I32 kRunEndTime{70};
inline constexpr I32 kRunStatus{74};
inline constexpr I32 kClientType{78};
inline constexpr I32 kVersion{82};
inline constexpr I32 kVariableLength{86};
inline constexpr std::size_t kSize = 90;
static_assert(End(kVariableLength) == kSize);
}  // namespace strb

// STCRB, the run control of one task: its settings, the retries made so far, the time of the
// pending retry (the service's local date and time; 0 when none); STCVB follows: the After list.
namespace stcrb {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kTaskNumber{4};
inline constexpr I32 kTimeLimit{8};
inline constexpr I32 kRetries{12};
inline constexpr I32 kRetryDelay{16};
inline constexpr I32 kAttempt{20};
inline constexpr I32 kRetryDate{24};
inline constexpr I32 kRetryTime{28};
inline constexpr I32 kVariableLength{32};
inline constexpr std::size_t kSize = 36;
static_assert(End(kVariableLength) == kSize);
}  // namespace stcrb

// STPM, task page request: the queue, the task id the page starts from (itself included; 0 for
// the first task in the page's order), the most tasks the page may list (1 to kMaxPageTasks),
// the order (on: from the highest id down) and the one task status listed (kAnyStatus: all).
namespace stpm {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kFromTask{4};
inline constexpr I32 kMaxTasks{8};
inline constexpr U8 kDescending{12};
inline constexpr I32 kStatus{13};
inline constexpr std::size_t kSize = 17;
static_assert(End(kStatus) == kSize);

inline constexpr int32_t kAnyStatus = -1;
// The most tasks one page lists: their longest replies fit in one synchronization reply.
inline constexpr int32_t kMaxPageTasks = 10000;
// The most tasks one page looks at: a status filter that few tasks pass ends the page early,
// and the next page resumes where it stopped.
inline constexpr int32_t kMaxPageScan = 50000;
}  // namespace stpm

// SWRM, wait reasons request: the queue, and the task (0: every Ready or Held task of the
// queue, in id order).
namespace swrm {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kTaskNumber{4};
inline constexpr std::size_t kSize = 8;
static_assert(End(kTaskNumber) == kSize);
}  // namespace swrm

// SWRB, one reason a task waits (see model/wait_reasons.h for the kinds and their fields). A
// task with no reason, due at the next pass, has one block of kind 0.
namespace swrb {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kTaskNumber{4};
inline constexpr I32 kKind{8};
inline constexpr I32 kNumber{12};
inline constexpr I32 kLimit{16};
inline constexpr I32 kUntilDate{20};
inline constexpr I32 kUntilTime{24};
inline constexpr I32 kSinceDate{28};
inline constexpr I32 kSinceTime{32};
inline constexpr Text kText{36, 255};
inline constexpr Text kDetail{292, 255};
inline constexpr std::size_t kSize = 548;
static_assert(End(kText) == kDetail.offset && End(kDetail) == kSize);
}  // namespace swrb

// SNTM, next trigger times request: the queue, the task and how many times (1 to kMaxCount).
namespace sntm {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kTaskNumber{4};
inline constexpr I32 kCount{8};
inline constexpr std::size_t kSize = 12;
static_assert(End(kCount) == kSize);
inline constexpr int32_t kMaxCount = 1000;
}  // namespace sntm

// SNTRB, one next trigger time of a task; the last block of a reply has date 0 and says, when
// the list stops before the count asked for, why the chain ends there (else nothing).
namespace sntrb {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kTaskNumber{4};
inline constexpr I32 kDate{8};
inline constexpr I32 kTime{12};
inline constexpr Text kEnd{16, 255};
inline constexpr std::size_t kSize = 272;
static_assert(End(kEnd) == kSize);
}  // namespace sntrb

// STPRB, task page reply, before the page's STRBs: the queue; its change mark, which differs
// between two pages when a task of the queue was added, changed or removed between them (or the
// service restarted); the tasks the queue holds; the tasks this page lists; and the task id the
// next page starts from (0: the page reached the end).
namespace stprb {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kChangeMark{4};
inline constexpr I32 kTaskCount{8};
inline constexpr I32 kListed{12};
inline constexpr I32 kNextTask{16};
inline constexpr std::size_t kSize = 20;
static_assert(End(kNextTask) == kSize);
}  // namespace stprb

// SORM, run output request: the run (0 for the newest kept) of a task, and the offset in its
// output from which the reply starts.
namespace sorm {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kTaskNumber{4};
inline constexpr I32 kRunNumber{8};
inline constexpr I32 kOffset{12};
inline constexpr std::size_t kSize = 16;
static_assert(End(kOffset) == kSize);
}  // namespace sorm

// SORB, one piece of a run's output; SOVB follows: kOutputTexts texts of output bytes. The
// offset is where the piece starts, the size the whole output's size when the reply was made,
// the first and last run the runs of the task whose output is kept (0 when none).
namespace sorb {
inline constexpr I32 kQueueNumber{0};
inline constexpr I32 kTaskNumber{4};
inline constexpr I32 kRunNumber{8};
inline constexpr I32 kOffset{12};
inline constexpr I32 kOutputSize{16};
inline constexpr I32 kFirstRun{20};
inline constexpr I32 kLastRun{24};
inline constexpr U8 kWriting{28};
inline constexpr I32 kVariableLength{29};
inline constexpr std::size_t kSize = 33;
static_assert(End(kVariableLength) == kSize);
}  // namespace sorb
inline constexpr std::size_t kOutputTexts = 7;
// The output bytes one SORB carries at most, and one reply (all its SORBs) at most.
inline constexpr std::size_t kOutputPerBlock = kOutputTexts * kMaxTextLength;
inline constexpr std::size_t kOutputPerReply = 32 * kOutputPerBlock;

// SCLRB, one command file of a queue's task folder; SCLVB follows: the file name.
namespace sclrb {
inline constexpr I32 kQueueNumber{0};
// 4 to 7: reserved, zero.
inline constexpr I32 kVariableLength{8};
inline constexpr std::size_t kSize = 12;
static_assert(End(kVariableLength) == kSize);
}  // namespace sclrb

// SURB, user reply; SUVB follows: user name, user title, password hash, rights text (255 each
// at most).
namespace surb {
inline constexpr I32 kUserNumber{0};
inline constexpr U8 kDeleted{4};
inline constexpr U8 kForceNewPassword{5};
inline constexpr I32 kVersion{6};
inline constexpr I32 kVariableLength{10};
inline constexpr std::size_t kSize = 14;
static_assert(End(kVariableLength) == kSize);
}  // namespace surb

// SARB, unchanged object: the number and version of the SRM it answers.
namespace sarb {
inline constexpr I32 kObjectNumber{0};
inline constexpr I32 kVersion{4};
inline constexpr std::size_t kSize = 8;
}  // namespace sarb

// UARB, update applied.
namespace uarb {
inline constexpr I32 kObjectNumber{0};
inline constexpr I32 kItemNumber{4};
inline constexpr std::size_t kSize = 8;
}  // namespace uarb

// URRB, update rejected.
namespace urrb {
inline constexpr I32 kObjectNumber{0};
inline constexpr I32 kItemNumber{4};
inline constexpr Text kReason{8, 255};
inline constexpr std::size_t kSize = 264;
static_assert(End(kReason) == kSize);
}  // namespace urrb

// ANARB, added.
namespace anarb {
inline constexpr I32 kParentNumber{0};
inline constexpr I32 kNewNumber{4};
inline constexpr std::size_t kSize = 8;
}  // namespace anarb

// ANRRB, add rejected.
namespace anrrb {
inline constexpr I32 kParentNumber{0};
inline constexpr Text kReason{4, 255};
inline constexpr std::size_t kSize = 260;
static_assert(End(kReason) == kSize);
}  // namespace anrrb

}  // namespace selvane::protocol::format
