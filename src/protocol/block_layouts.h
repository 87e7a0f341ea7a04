/*
 * Ties each block struct to its place on the wire. Every Layout specialization gives the fixed
 * part's size and the failure texts the reader and writer report. It also gives static templates
 * Fixed and, where the block has a variable part, Texts, which call the codec once per field.
 * Because the codec is a template parameter, one list drives FixedEncoder and TextEncoder when
 * writing and FixedDecoder and TextDecoder when reading. Fixed places each field by its own
 * offset, while Texts walks the variable part in call order, so reordering Texts changes the
 * format and reordering Fixed does not. HasTexts picks out the layouts that declare
 * kVariableLength.
 */
#pragma once
// Which field of each block struct (message_blocks.h) lies at which place of protocol_format.h,
// with the block's kind, size and failure texts. Each layout lists its fields once; the reader
// decodes and the writer encodes through the same list, so the two cannot disagree.
// Internal to src/protocol.
//
// A layout holds:
//   kSize                     the size of the fixed part;
//   Fixed(codec, block)       the fields of the fixed part;
// and, as the block needs them:
//   kKind                     the kind of the block header that announces it;
//   kBadLength, kPartialRead  the texts of a wrong block-header length and of a short fixed part;
//   kBadText                  the text of a fixed-part text too long for its field, when it is
//                             not kPartialRead;
//   kWriteFault               the text of a fixed-part text too long for its field;
//   kVariableLength, Texts(codec, block), kPartialTexts, kInvalidTexts, kTextsWriteFault
//                             the variable part: where its length lies, its texts in order, and
//                             the texts of a short part, of texts that do not fill it exactly
//                             (or a length beyond kMaxVariableLength), and of a text too long.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/message_blocks.h"
#include "protocol/protocol_format.h"
#include "protocol/protocol_texts.h"

namespace selvane::protocol::layout {

namespace f = format;

// Declared but never defined: only the specializations below exist, so using Layout<X>::kSize for
// a block type without its own specialization is a compile error rather than a fallback layout.
template <typename Block>
struct Layout;

// MH is the only layout here with kBadText, so on read a fixed-part text too long for its field
// gets its own failure instead of the short-read one. With no kKind or kBadLength, no block-header
// kind or length is tied to it in this file.
template <>
struct Layout<MH> {
  // Each field's offset plus width must lie inside kSize. The codec checks every access and throws
  // std::out_of_range otherwise, so a wrong offset or size here shows up on the first encode or
  // decode of the block, not at compile time.
  static constexpr std::size_t kSize = f::mh::kSize;
  static constexpr std::string_view kPartialRead = text::kPartialMessageHeader;
  static constexpr std::string_view kBadText = text::kInvalidMessageHeader;
  static constexpr std::string_view kWriteFault = text::kPartialWriteMH;
  // Both parameters are deduced: Codec is an encoder or a decoder, and B is the block, const or
  // not, so the same body passes values to FixedEncoder::Field and references to
  // FixedDecoder::Field. The overloads pair field kinds with member types: I32 with int32_t, U16
  // with uint16_t, U8 with bool or char, Text with std::string.
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    // Each call carries its own offset, so the order of these calls does not change the bytes
    // produced. Fixed never checks ok() between calls, so a refused text does not keep the later
    // fields from being visited.
    c.Field(f::mh::kSequence, b.sequence);
    c.Field(f::mh::kMarker, b.marker);
    c.Field(f::mh::kUserName, b.user_name);
    c.Field(f::mh::kPasswordHash, b.password_hash);
    c.Field(f::mh::kHostText, b.host_text);
    c.Field(f::mh::kComputerName, b.computer_name);
    c.Field(f::mh::kLogonMode, b.logon_mode);
    c.Field(f::mh::kQueueNumber, b.queue_number);
    c.Field(f::mh::kTaskNumber, b.task_number);
    c.Field(f::mh::kSequenceCopy, b.sequence_copy);
    c.Field(f::mh::kClientDate, b.client_date);
    c.Field(f::mh::kClientTime, b.client_time);
    c.Field(f::mh::kRequestKind, b.request_kind);
    c.Field(f::mh::kRequestTarget, b.request_target);
  }
};

// Has no kBadText, so by the rule in the list above a too-long fixed-part text read here is
// reported with kPartialRead; kWriteFault covers the same case on write.
template <>
struct Layout<ResponseHeader> {
  static constexpr std::size_t kSize = f::response::kSize;
  static constexpr std::string_view kPartialRead = text::kResponseHeaderPartialRead;
  static constexpr std::string_view kWriteFault = text::kPartialResponseHeaderWrite;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::response::kSequence, b.sequence);
    c.Field(f::response::kMarker, b.marker);
    c.Field(f::response::kRequestKind, b.request_kind);
    c.Field(f::response::kRequestTarget, b.request_target);
    c.Field(f::response::kServiceDate, b.service_date);
    c.Field(f::response::kServiceTime, b.service_time);
    c.Field(f::response::kClientDate, b.client_date);
    c.Field(f::response::kClientTime, b.client_time);
    c.Field(f::response::kSequenceCopy, b.sequence_copy);
    c.Field(f::response::kStatusCode, b.status_code);
    c.Field(f::response::kStatusText, b.status_text);
  }
};

// The block header itself: its kind and length fields are what other layouts' kKind and kBadLength
// refer to, so this layout declares neither and has no variable part.
template <>
struct Layout<NMB> {
  static constexpr std::size_t kSize = f::nmb::kSize;
  static constexpr std::string_view kPartialRead = text::kPartialNMBRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::nmb::kKind, b.kind);
    c.Field(f::nmb::kTarget, b.target);
    c.Field(f::nmb::kLength, b.length);
  }
};

template <>
struct Layout<SRM> {
  static constexpr std::size_t kSize = f::srm::kSize;
  // Gives the expected header kind without kTarget, as URM, SQRB, SARB, UARB, URRB, ANARB and
  // ANRRB also do; nothing in this file reads kTarget where it is declared.
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSRM;
  static constexpr std::string_view kPartialRead = text::kPartialSRMRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::srm::kObjectNumber, b.object_number);
    c.Field(f::srm::kVersion, b.version);
  }
};

template <>
struct Layout<SORM> {
  static constexpr std::size_t kSize = f::sorm::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  // Request layouts such as this one take kTarget from f::target, reply layouts from
  // f::reply_code; both sit beside a kKind taken from f::kind.
  static constexpr uint16_t kTarget = f::target::kSyncRunOutput;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSORM;
  static constexpr std::string_view kPartialRead = text::kPartialSORMRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sorm::kQueueNumber, b.queue_number);
    c.Field(f::sorm::kTaskNumber, b.task_number);
    c.Field(f::sorm::kRunNumber, b.run_number);
    c.Field(f::sorm::kOffset, b.offset);
  }
};

template <>
struct Layout<STPM> {
  static constexpr std::size_t kSize = f::stpm::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::target::kSyncTaskPage;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSTPM;
  static constexpr std::string_view kPartialRead = text::kPartialSTPMRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::stpm::kQueueNumber, b.queue_number);
    c.Field(f::stpm::kFromTask, b.from_task);
    c.Field(f::stpm::kMaxTasks, b.max_tasks);
    c.Field(f::stpm::kDescending, b.descending);
    c.Field(f::stpm::kStatus, b.status);
  }
};

template <>
struct Layout<URM> {
  static constexpr std::size_t kSize = f::urm::kSize;
  static constexpr uint16_t kKind = f::kind::kUpdate;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForURM;
  static constexpr std::string_view kPartialRead = text::kPartialURMRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::urm::kFirstNumber, b.first_number);
    c.Field(f::urm::kSecondNumber, b.second_number);
    c.Field(f::urm::kItemNumber, b.item_number);
  }
};

// URIV, URBV and URSV have a fixed part only and declare neither kKind nor kBadLength, so no
// block-header check is tied to them here. Each pairs an old_value with a new_value, and the
// members' types choose which Field overload the codec runs.
template <>
struct Layout<URIV> {
  static constexpr std::size_t kSize = f::uriv::kSize;
  static constexpr std::string_view kPartialRead = text::kPartialURIVRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::uriv::kOldValue, b.old_value);
    c.Field(f::uriv::kNewValue, b.new_value);
  }
};

template <>
struct Layout<URBV> {
  static constexpr std::size_t kSize = f::urbv::kSize;
  static constexpr std::string_view kPartialRead = text::kPartialURBVRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::urbv::kOldValue, b.old_value);
    c.Field(f::urbv::kNewValue, b.new_value);
  }
};

template <>
struct Layout<URSV> {
  static constexpr std::size_t kSize = f::ursv::kSize;
  static constexpr std::string_view kPartialRead = text::kPartialURSVRead;
  // Of the three value layouts only this one names a write-fault text, which by the list above is
  // reported when a fixed-part text is too long for its field.
  static constexpr std::string_view kWriteFault = text::kPartialURSVWrite;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::ursv::kOldValue, b.old_value);
    c.Field(f::ursv::kNewValue, b.new_value);
  }
};

// A URRV is written as a URSV; only its write failure is named apart.
template <>
struct Layout<URRV> : Layout<URSV> {
  // Hides the kWriteFault inherited from Layout<URSV>. kSize, kPartialRead and Fixed are the
  // base's, and Fixed, being templated on B, takes a URRV as long as it has members named
  // old_value and new_value. Since URSV declares no kVariableLength, HasTexts is false for URRV
  // too.
  static constexpr std::string_view kWriteFault = text::kPartialURRVWrite;
};

// The texts of ATVB, and the first eight of STVB.
template <typename Codec, typename B>
void TaskTexts(Codec& c, B& b) {
  // The call order is the wire order: TextEncoder appends and TextDecoder consumes one length byte
  // and its characters per call, so swapping two lines swaps what each value is read into. ATCRB
  // and STRB add their own text after these eight, so a line added here moves theirs as well. Each
  // limit caps its text: a longer value is refused on write, and a larger length byte is refused
  // on read.
  c.Text(f::task_texts::kTitle, b.title);
  c.Text(f::task_texts::kCommand, b.command);
  c.Text(f::task_texts::kParameters, b.parameters);
  c.Text(f::task_texts::kTriggerPath, b.trigger_path);
  c.Text(f::task_texts::kWeekMask, b.week_mask);
  c.Text(f::task_texts::kMonthMask, b.month_mask);
  c.Text(f::task_texts::kSubmitUser, b.submit_user);
  c.Text(f::task_texts::kSubmitAddress, b.submit_address);
}

// Announced by a kAddNew header with target kAddTask; its variable part is exactly the eight
// TaskTexts, in that order.
template <>
struct Layout<ATRB> {
  static constexpr std::size_t kSize = f::atrb::kSize;
  static constexpr uint16_t kKind = f::kind::kAddNew;
  static constexpr uint16_t kTarget = f::target::kAddTask;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForATRB;
  static constexpr std::string_view kPartialRead = text::kPartialATRBRead;
  // Names the I32 field of the fixed part that holds the variable part's byte count; Fixed does
  // not visit it. Each text costs one length byte plus its characters, so a title of 'ab' with the
  // other seven texts empty gives 3 + 7 = 10 bytes. If that field instead says 11, the texts do
  // not fill the part exactly and the read fails with kInvalidTexts.
  static constexpr f::I32 kVariableLength = f::atrb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialATVBRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidATVBRead;
  static constexpr std::string_view kTextsWriteFault = text::kATVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::atrb::kQueueNumber, b.queue_number);
    c.Field(f::atrb::kStatus, b.status);
    c.Field(f::atrb::kPriority, b.priority);
    c.Field(f::atrb::kTriggerDate, b.trigger_date);
    c.Field(f::atrb::kTriggerTime, b.trigger_time);
    c.Field(f::atrb::kRepeating, b.repeating);
    c.Field(f::atrb::kRepeatUnits, b.repeat_units);
    c.Field(f::atrb::kRepeatFrequency, b.repeat_frequency);
    c.Field(f::atrb::kRepeatFromStart, b.repeat_from_start);
    c.Field(f::atrb::kClientType, b.client_type);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    TaskTexts(c, b.texts);
  }
};

template <>
struct Layout<ATCRB> {
  static constexpr std::size_t kSize = f::atcrb::kSize;
  static constexpr uint16_t kKind = f::kind::kAddNew;
  static constexpr uint16_t kTarget = f::target::kAddTaskWithControl;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForATCRB;
  static constexpr std::string_view kPartialRead = text::kPartialATCRBRead;
  static constexpr f::I32 kVariableLength = f::atcrb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialATCVBRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidATCVBRead;
  static constexpr std::string_view kTextsWriteFault = text::kATCVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    // Reuses the ATRB field list on this block's nested task member. The ATRB offsets are applied
    // unchanged to this block's bytes, so kSize here must cover them as well as the three fields
    // below, or the codec throws std::out_of_range.
    Layout<ATRB>::Fixed(c, b.task);
    c.Field(f::atcrb::kTimeLimit, b.time_limit);
    c.Field(f::atcrb::kRetries, b.retries);
    c.Field(f::atcrb::kRetryDelay, b.retry_delay);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    // The texts start with the same eight TaskTexts, taken from task.texts, and then add after as
    // a ninth. An ATCRB variable part therefore reads like an ATRB one with one more text on the
    // end.
    TaskTexts(c, b.task.texts);
    c.Text(f::atcrb::kAfter, b.after);
  }
};

// No per-text limits here: all three texts share f::kMaxTextLength, and the fixed part holds only
// force_new_password and profile_letter.
template <>
struct Layout<AURB> {
  static constexpr std::size_t kSize = f::aurb::kSize;
  static constexpr uint16_t kKind = f::kind::kAddNew;
  static constexpr uint16_t kTarget = f::target::kAddUser;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForAURB;
  static constexpr std::string_view kPartialRead = text::kPartialAURBRead;
  static constexpr f::I32 kVariableLength = f::aurb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialAUVBRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidAUVBRead;
  static constexpr std::string_view kTextsWriteFault = text::kAUVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::aurb::kForceNewPassword, b.force_new_password);
    c.Field(f::aurb::kProfileLetter, b.profile_letter);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    c.Text(f::kMaxTextLength, b.texts.user_name);
    c.Text(f::kMaxTextLength, b.texts.user_title);
    c.Text(f::kMaxTextLength, b.texts.password_hash);
  }
};

// The logon reply: its kTarget comes from f::reply_code, and its wrong-length text is
// kInvalidNMBNextLen rather than one named after the block. It has no variable part but does have
// kWriteFault, the text used when a fixed-part text is too long for its field on write.
template <>
struct Layout<LRB> {
  static constexpr std::size_t kSize = f::lrb::kSize;
  static constexpr uint16_t kKind = f::kind::kLogon;
  static constexpr uint16_t kTarget = f::reply_code::kLogon;
  static constexpr std::string_view kBadLength = text::kInvalidNMBNextLen;
  static constexpr std::string_view kPartialRead = text::kLRBPartialRead;
  static constexpr std::string_view kWriteFault = text::kPartialLRBWrite;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::lrb::kUserNumber, b.user_number);
    c.Field(f::lrb::kForceNewPassword, b.force_new_password);
    c.Field(f::lrb::kUserName, b.user_name);
    c.Field(f::lrb::kUserTitle, b.user_title);
    c.Field(f::lrb::kRightsText, b.rights_text);
    c.Field(f::lrb::kRightsVersion, b.rights_version);
  }
};

// Thirty-one fixed fields, then four texts all capped by f::kMaxTextLength, one of them reserved.
template <>
struct Layout<SQMRB> {
  static constexpr std::size_t kSize = f::sqmrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kQueueManager;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSQMR;
  static constexpr std::string_view kPartialRead = text::kPartialSQMRRead;
  static constexpr f::I32 kVariableLength = f::sqmrb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialSQMVRRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidSQMVRRead;
  static constexpr std::string_view kTextsWriteFault = text::kSMVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sqmrb::kSystemPoll, b.system_poll);
    c.Field(f::sqmrb::kDefaultQueuePoll, b.default_queue_poll);
    c.Field(f::sqmrb::kStartUpDelay, b.start_up_delay);
    c.Field(f::sqmrb::kQueueCount, b.queue_count);
    c.Field(f::sqmrb::kMaxQueues, b.max_queues);
    c.Field(f::sqmrb::kMaxTasksPerQueue, b.max_tasks_per_queue);
    c.Field(f::sqmrb::kMaxRunning, b.max_running);
    c.Field(f::sqmrb::kMaxUsers, b.max_users);
    c.Field(f::sqmrb::kIPSecurity, b.ip_security);
    c.Field(f::sqmrb::kLogSecurity, b.log_security);
    c.Field(f::sqmrb::kLogExceptions, b.log_exceptions);
    c.Field(f::sqmrb::kLogCoreAudit, b.log_core_audit);
    c.Field(f::sqmrb::kLogUserAudit, b.log_user_audit);
    c.Field(f::sqmrb::kLogTaskAudit, b.log_task_audit);
    c.Field(f::sqmrb::kLogHttpAudit, b.log_http_audit);
    c.Field(f::sqmrb::kLogHttpTrace, b.log_http_trace);
    c.Field(f::sqmrb::kLogBTSAudit, b.log_bts_audit);
    c.Field(f::sqmrb::kPurgeTasks, b.purge_tasks);
    c.Field(f::sqmrb::kPurgeTasksAuto, b.purge_tasks_auto);
    c.Field(f::sqmrb::kPurgeOnTaskEnd, b.purge_on_task_end);
    c.Field(f::sqmrb::kPurgeTimeOfDay, b.purge_time_of_day);
    c.Field(f::sqmrb::kLastPurgeDate, b.last_purge_date);
    c.Field(f::sqmrb::kPurgeArchive, b.purge_archive);
    c.Field(f::sqmrb::kPurgeKeepBasis, b.purge_keep_basis);
    c.Field(f::sqmrb::kPurgeKeepAbort, b.purge_keep_abort);
    c.Field(f::sqmrb::kPurgeKeepCancel, b.purge_keep_cancel);
    c.Field(f::sqmrb::kPurgeKeepDone, b.purge_keep_done);
    c.Field(f::sqmrb::kPurgeKeepFailed, b.purge_keep_failed);
    c.Field(f::sqmrb::kBackupOnStart, b.backup_on_start);
    c.Field(f::sqmrb::kBackupCycle, b.backup_cycle);
    c.Field(f::sqmrb::kVersion, b.version);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    c.Text(f::kMaxTextLength, b.texts.computer_name);
    // A placeholder text between computer_name and default_task_folder. It is written with length
    // byte 0, and on read it is taken as Text would take it and dropped. Removing this line would
    // read default_task_folder from the reserved slot and shift the last two texts by one.
    c.Reserved(f::kMaxTextLength);
    c.Text(f::kMaxTextLength, b.texts.default_task_folder);
    c.Text(f::kMaxTextLength, b.texts.backup_folder);
  }
};

// Gives kKind without kTarget. Its two texts are capped by their own format limits,
// f::sqrb::kTitle and f::sqrb::kTaskFolder, rather than by f::kMaxTextLength.
template <>
struct Layout<SQRB> {
  static constexpr std::size_t kSize = f::sqrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSQR;
  static constexpr std::string_view kPartialRead = text::kPartialSQRRead;
  static constexpr f::I32 kVariableLength = f::sqrb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialSQVRRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidSQVRRead;
  static constexpr std::string_view kTextsWriteFault = text::kSQVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sqrb::kQueueNumber, b.queue_number);
    c.Field(f::sqrb::kStatus, b.status);
    c.Field(f::sqrb::kPollInterval, b.poll_interval);
    c.Field(f::sqrb::kBusy, b.busy);
    c.Field(f::sqrb::kVersion, b.version);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    c.Text(f::sqrb::kTitle, b.texts.title);
    c.Text(f::sqrb::kTaskFolder, b.texts.task_folder);
  }
};

template <>
struct Layout<STRB> {
  static constexpr std::size_t kSize = f::strb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kTask;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSTFR;
  static constexpr std::string_view kPartialRead = text::kPartialSTFRRead;
  static constexpr f::I32 kVariableLength = f::strb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialSTVRRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidSTVRRead;
  static constexpr std::string_view kTextsWriteFault = text::kSTVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::strb::kTaskNumber, b.task_number);
    c.Field(f::strb::kStatus, b.status);
    c.Field(f::strb::kPriority, b.priority);
    c.Field(f::strb::kScheduledDate, b.scheduled_date);
    c.Field(f::strb::kScheduledTime, b.scheduled_time);
    c.Field(f::strb::kTriggerDate, b.trigger_date);
    c.Field(f::strb::kTriggerTime, b.trigger_time);
    c.Field(f::strb::kRepeating, b.repeating);
    c.Field(f::strb::kRepeatUnits, b.repeat_units);
    c.Field(f::strb::kRepeatFrequency, b.repeat_frequency);
    c.Field(f::strb::kRepeatFromStart, b.repeat_from_start);
    c.Field(f::strb::kSubmitDate, b.submit_date);
    c.Field(f::strb::kSubmitTime, b.submit_time);
    c.Field(f::strb::kRunQueueNumber, b.run_queue_number);
    c.Field(f::strb::kOrigTaskNumber, b.orig_task_number);
    c.Field(f::strb::kRunNumber, b.run_number);
    c.Field(f::strb::kRunBeginDate, b.run_begin_date);
    c.Field(f::strb::kRunBeginTime, b.run_begin_time);
    c.Field(f::strb::kRunEndDate, b.run_end_date);
    c.Field(f::strb::kRunEndTime, b.run_end_time);
    c.Field(f::strb::kRunStatus, b.run_status);
    c.Field(f::strb::kClientType, b.client_type);
    c.Field(f::strb::kVersion, b.version);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    TaskTexts(c, b.texts);
    // run_host is the ninth text, after the eight TaskTexts. Both calls take b.texts, so STRB's
    // text struct must carry all eight TaskTexts members plus run_host.
    c.Text(f::task_texts::kRunHost, b.texts.run_host);
  }
};

template <>
struct Layout<SCLRB> {
  static constexpr std::size_t kSize = f::sclrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kCommandFile;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSCLFR;
  static constexpr std::string_view kPartialRead = text::kPartialSCLFRRead;
  static constexpr f::I32 kVariableLength = f::sclrb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialSCLVRRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidSCLVRRead;
  static constexpr std::string_view kTextsWriteFault = text::kSCLVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sclrb::kQueueNumber, b.queue_number);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    // A single text, so the variable part is one length byte plus file_name's characters; an empty
    // name gives a variable length of 1.
    c.Text(f::kMaxTextLength, b.texts.file_name);
  }
};

template <>
struct Layout<SORB> {
  static constexpr std::size_t kSize = f::sorb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kRunOutput;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSORB;
  static constexpr std::string_view kPartialRead = text::kPartialSORBRead;
  static constexpr f::I32 kVariableLength = f::sorb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialSOVBRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidSOVBRead;
  static constexpr std::string_view kTextsWriteFault = text::kSOVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sorb::kQueueNumber, b.queue_number);
    c.Field(f::sorb::kTaskNumber, b.task_number);
    c.Field(f::sorb::kRunNumber, b.run_number);
    c.Field(f::sorb::kOffset, b.offset);
    c.Field(f::sorb::kOutputSize, b.size);
    c.Field(f::sorb::kFirstRun, b.first_run);
    c.Field(f::sorb::kLastRun, b.last_run);
    c.Field(f::sorb::kWriting, b.writing);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    // The number of texts is not fixed: the loop runs once per element b.pieces holds when it
    // starts, each capped by f::kMaxTextLength. On read, the decoder therefore takes only as many
    // texts as b.pieces already holds. With an empty container nothing is taken, and
    // TextDecoder::Complete() holds only if the variable part is empty.
    for (auto& piece : b.pieces) c.Text(f::kMaxTextLength, piece);
  }
};

// Fixed-only: with no kVariableLength, HasTexts is false here, and all the block carries must fit
// in kSize.
template <>
struct Layout<SQTRB> {
  static constexpr std::size_t kSize = f::sqtrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kQueueType;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSQTRB;
  static constexpr std::string_view kPartialRead = text::kPartialSQTRBRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sqtrb::kQueueNumber, b.queue_number);
    c.Field(f::sqtrb::kShared, b.shared);
  }
};

template <>
struct Layout<STCRB> {
  static constexpr std::size_t kSize = f::stcrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kTaskControl;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSTCRB;
  static constexpr std::string_view kPartialRead = text::kPartialSTCRBRead;
  static constexpr f::I32 kVariableLength = f::stcrb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialSTCVBRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidSTCVBRead;
  static constexpr std::string_view kTextsWriteFault = text::kSTCVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::stcrb::kQueueNumber, b.queue_number);
    c.Field(f::stcrb::kTaskNumber, b.task_number);
    c.Field(f::stcrb::kTimeLimit, b.time_limit);
    c.Field(f::stcrb::kRetries, b.retries);
    c.Field(f::stcrb::kRetryDelay, b.retry_delay);
    c.Field(f::stcrb::kAttempt, b.attempt);
    c.Field(f::stcrb::kRetryDate, b.retry_date);
    c.Field(f::stcrb::kRetryTime, b.retry_time);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    // Only the after text, capped by the same f::atcrb::kAfter limit as in ATCRB, so the two
    // blocks accept the same lengths for it.
    c.Text(f::atcrb::kAfter, b.after);
  }
};

// Fixed-only like SQTRB, so HasTexts is false and the whole reply lies within kSize.
template <>
struct Layout<STPRB> {
  static constexpr std::size_t kSize = f::stprb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kTaskPage;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSTPRB;
  static constexpr std::string_view kPartialRead = text::kPartialSTPRBRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::stprb::kQueueNumber, b.queue_number);
    c.Field(f::stprb::kChangeMark, b.change_mark);
    c.Field(f::stprb::kTaskCount, b.task_count);
    c.Field(f::stprb::kListed, b.listed);
    c.Field(f::stprb::kNextTask, b.next_task);
  }
};

template <>
struct Layout<SWRM> {
  static constexpr std::size_t kSize = f::swrm::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::target::kSyncWaitReasons;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSWRM;
  static constexpr std::string_view kPartialRead = text::kPartialSWRMRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::swrm::kQueueNumber, b.queue_number);
    c.Field(f::swrm::kTaskNumber, b.task_number);
  }
};

// Fixed-only, with the date and time pairs stored as separate fields, each at its own offset.
template <>
struct Layout<SWRB> {
  static constexpr std::size_t kSize = f::swrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kWaitReason;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSWRB;
  static constexpr std::string_view kPartialRead = text::kPartialSWRBRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::swrb::kQueueNumber, b.queue_number);
    c.Field(f::swrb::kTaskNumber, b.task_number);
    c.Field(f::swrb::kKind, b.kind);
    c.Field(f::swrb::kNumber, b.number);
    c.Field(f::swrb::kLimit, b.limit);
    c.Field(f::swrb::kUntilDate, b.until_date);
    c.Field(f::swrb::kUntilTime, b.until_time);
    c.Field(f::swrb::kSinceDate, b.since_date);
    c.Field(f::swrb::kSinceTime, b.since_time);
    c.Field(f::swrb::kText, b.text);
    c.Field(f::swrb::kDetail, b.detail);
  }
};

// A fixed-only request whose kTarget comes from f::target; its reply layout, SNTRB below, takes
// its target from f::reply_code.
template <>
struct Layout<SNTM> {
  static constexpr std::size_t kSize = f::sntm::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::target::kSyncNextTriggers;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSNTM;
  static constexpr std::string_view kPartialRead = text::kPartialSNTMRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sntm::kQueueNumber, b.queue_number);
    c.Field(f::sntm::kTaskNumber, b.task_number);
    c.Field(f::sntm::kCount, b.count);
  }
};

template <>
struct Layout<SNTRB> {
  static constexpr std::size_t kSize = f::sntrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kNextTrigger;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSNTRB;
  static constexpr std::string_view kPartialRead = text::kPartialSNTRBRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sntrb::kQueueNumber, b.queue_number);
    c.Field(f::sntrb::kTaskNumber, b.task_number);
    c.Field(f::sntrb::kDate, b.date);
    c.Field(f::sntrb::kTime, b.time);
    c.Field(f::sntrb::kEnd, b.end);
  }
};

// Fixed-only reply: four fields, all inside kSize.
template <>
struct Layout<SCSRB> {
  static constexpr std::size_t kSize = f::scsrb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kClusterState;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSCSRB;
  static constexpr std::string_view kPartialRead = text::kPartialSCSRBRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::scsrb::kUnreachable, b.unreachable);
    c.Field(f::scsrb::kSinceDate, b.since_date);
    c.Field(f::scsrb::kSinceTime, b.since_time);
    c.Field(f::scsrb::kCause, b.cause);
  }
};

// The same first three texts, in the same order and with the same cap, as AURB, plus rights_text
// as a fourth.
template <>
struct Layout<SURB> {
  static constexpr std::size_t kSize = f::surb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr uint16_t kTarget = f::reply_code::kUser;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSUR;
  static constexpr std::string_view kPartialRead = text::kPartialSURRead;
  static constexpr f::I32 kVariableLength = f::surb::kVariableLength;
  static constexpr std::string_view kPartialTexts = text::kPartialSUVRRead;
  static constexpr std::string_view kInvalidTexts = text::kInvalidSUVRRead;
  static constexpr std::string_view kTextsWriteFault = text::kSUVBLengthMismatch;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::surb::kUserNumber, b.user_number);
    c.Field(f::surb::kDeleted, b.deleted);
    c.Field(f::surb::kForceNewPassword, b.force_new_password);
    c.Field(f::surb::kVersion, b.version);
  }
  template <typename Codec, typename B>
  static void Texts(Codec& c, B& b) {
    c.Text(f::kMaxTextLength, b.texts.user_name);
    c.Text(f::kMaxTextLength, b.texts.user_title);
    c.Text(f::kMaxTextLength, b.texts.password_hash);
    c.Text(f::kMaxTextLength, b.texts.rights_text);
  }
};

// SARB and UARB below each have two fixed fields and kKind without kTarget. SARB is announced by
// kSynch, UARB by kUpdate.
template <>
struct Layout<SARB> {
  static constexpr std::size_t kSize = f::sarb::kSize;
  static constexpr uint16_t kKind = f::kind::kSynch;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForSAR;
  static constexpr std::string_view kPartialRead = text::kPartialSARRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::sarb::kObjectNumber, b.object_number);
    c.Field(f::sarb::kVersion, b.version);
  }
};

template <>
struct Layout<UARB> {
  static constexpr std::size_t kSize = f::uarb::kSize;
  static constexpr uint16_t kKind = f::kind::kUpdate;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForUAR;
  static constexpr std::string_view kPartialRead = text::kPartialUARRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::uarb::kObjectNumber, b.object_number);
    c.Field(f::uarb::kItemNumber, b.item_number);
  }
};

// Shares object_number and item_number with UARB, adds reason, and names kWriteFault, the text
// used when a fixed-part text is too long for its field on write.
template <>
struct Layout<URRB> {
  static constexpr std::size_t kSize = f::urrb::kSize;
  static constexpr uint16_t kKind = f::kind::kUpdate;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForURR;
  static constexpr std::string_view kPartialRead = text::kPartialURRRead;
  static constexpr std::string_view kWriteFault = text::kPartialURRBWrite;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::urrb::kObjectNumber, b.object_number);
    c.Field(f::urrb::kItemNumber, b.item_number);
    c.Field(f::urrb::kReason, b.reason);
  }
};

template <>
struct Layout<ANARB> {
  static constexpr std::size_t kSize = f::anarb::kSize;
  static constexpr uint16_t kKind = f::kind::kAddNew;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForANAR;
  static constexpr std::string_view kPartialRead = text::kPartialANARRead;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::anarb::kParentNumber, b.parent_number);
    c.Field(f::anarb::kNewNumber, b.new_number);
  }
};

// Shares parent_number with ANARB, adds reason, and names kWriteFault for a too-long fixed-part
// text on write.
template <>
struct Layout<ANRRB> {
  static constexpr std::size_t kSize = f::anrrb::kSize;
  static constexpr uint16_t kKind = f::kind::kAddNew;
  static constexpr std::string_view kBadLength = text::kInvalidNMBLenForANRR;
  static constexpr std::string_view kPartialRead = text::kPartialANRRRead;
  static constexpr std::string_view kWriteFault = text::kPartialANRRBWrite;
  template <typename Codec, typename B>
  static void Fixed(Codec& c, B& b) {
    c.Field(f::anrrb::kParentNumber, b.parent_number);
    c.Field(f::anrrb::kReason, b.reason);
  }
};

// Whether a block has a variable part.
template <typename Block>
concept HasTexts = requires {
  Layout<Block>::kVariableLength;
};

}  // namespace selvane::protocol::layout
