#pragma once
// The store journal "SelvaneScheduler.SSJ": the changes saved since the store file was last
// written whole. A save appends one record holding every document it changed (the enciphered
// bytes the store holds) and every document it removed, and flushes it with fdatasync before the
// save reports success; a checkpoint folds the records into a new store file and empties the
// journal. Activation replays the committed records in order on top of the store.
//
// Layout, all integers little-endian:
//   header, 64 bytes:
//     0  16  signature "SelvaneSSJournal"
//    16   4  format version: 1 holds documents and removals, 2 list edits as well
//    20  16  store identity: random bytes the store file carries too
//    36   8  checkpoint number of the store file the records apply to
//    44  16  zero
//    60   4  CRC-32 of bytes 0 to 59
//   then records, one per save:
//     0   4  record mark "SSJR"
//     4   4  body length L (at most kMaxRecordBody)
//     8   8  sequence number: 1 for the first record after the header, then one more each
//    16   L  body: a u32 entry count, then per entry a u8 kind (1 document, 2 removal, 3 list
//            edit), a u16 path length, the path, then for a document a u32 length and its
//            bytes; for a list edit a u32 document version, a u32 count and as many i32 ids
//            added, a u32 count and as many i32 ids removed
//  16+L   4  CRC-32 of bytes 4 to 16+L of the record
//  20+L   4  commit mark "SSJC"
// A record counts only when it is whole: mark, length, sequence, checksum and commit mark all
// agree. The first record that does not ends the journal; what follows it was never committed.
// A file shorter than the header is an empty journal (its creation or emptying was cut short,
// and both happen only when no record is pending).
//
// How the store file (checkpoint number N, kept in its attributes) and the journal (header
// checkpoint C) stay in step, whatever fails or crashes when:
// 1. A record is appended only while C == N and the journal's committed end is known.
// 2. A checkpoint first replays the journal onto the store file read from disk, writes the
//    result as checkpoint N+1 to a temporary file, flushes it and renames it over the store
//    file. Only the rename moves N. From then on the journal (C == N < N+1) takes no record.
// 3. The journal is emptied for N+1 only once the folder holding the renamed store file is
//    flushed. A failed flush or emptying is retried before the next record or checkpoint, and
//    until both succeed every save fails with its cause. So the records stay beside the old
//    store file for as long as the system may still lose the rename.
// 4. At activation: C == N: the records are replayed. C < N: the records were folded into the
//    store file by the checkpoint that wrote it (rule 2) and the journal is emptied, whatever
//    the gap. C > N: the store file is older than its journal (a backup put in its place, or a
//    rename the system lost despite rule 3): refused, since the records cannot be replayed on
//    it. Another store's identity: refused. No header: nothing pending; emptied for N.
// 5. Every flush of a file or folder that fails is a failure; nothing is assumed durable that
//    the system did not confirm.
// 6. The journal's acknowledged end (its bytes up to the last record whose flush succeeded) is
//    kept in memory. A record whose write or flush failed is cut off again at once; when even
//    that fails, the file is written afresh with the acknowledged records only (see 7), and
//    when that fails too, the journal is settled so before its next record, and a checkpoint
//    reads the journal only up to that end. Only a crash before one of these succeeds can let
//    a refused record be read again.
// 7. A journal is replaced whole (to take list edits while it holds records, or to drop a
//    refused record) by writing a fresh file beside it with the new header and the same
//    committed records, flushing it, renaming it over the journal and flushing the folder. A
//    crash leaves the old file or the new one, and both hold the same committed records. Until
//    the folder flush succeeds no record is appended; a leftover fresh file is removed at the
//    next activation.
// A list edit changes the id list that a document holds (a queue's task ids) without writing the
// document: a save that adds or removes tasks records only their ids, so that its size follows
// the change and not the queue. Replay folds a document's list edits in order and writes the
// document once (JournalListEditor); a whole document or removal of the same path supersedes
// the edits recorded before it.
// Not thread-safe: one user at a time (the application object).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/error.h"
#include "platform/file.h"

namespace selvane {

class IZtStructuredStorage;

// Every failure of the journal, carrying its exact text and, where the system refused a call,
// its error; an error of the container met while records are applied passes through as the
// container raised it (EZtStructuredStorage).
class EStoreJournal : public SelvaneError {
 public:
  explicit EStoreJournal(const std::string& text, std::error_code cause = {})
      : SelvaneError(text), cause_(cause) {}
  // The system's error, when the failure was one; empty otherwise.
  const std::error_code& Cause() const { return cause_; }

 private:
  std::error_code cause_;
};

inline constexpr std::string_view kJournalFileName = "SelvaneScheduler.SSJ";
inline constexpr std::size_t kJournalHeaderSize = 64;
// The largest record body a reader accepts.
inline constexpr uint32_t kMaxJournalRecordBody = 256u << 20;
// The longest document path in a record.
inline constexpr std::size_t kMaxJournalPath = 1024;

using StoreIdentity = std::array<uint8_t, 16>;

// A fresh random identity for a store.
StoreIdentity NewStoreIdentity();
// The identity as 32 lower-case hexadecimal digits, and back (nullopt for any other text).
std::string IdentityText(const StoreIdentity& identity);
std::optional<StoreIdentity> ParseIdentityText(std::string_view text);

// CRC-32 (the common reflected polynomial 0xEDB88320) of `bytes`.
uint32_t JournalChecksum(std::span<const uint8_t> bytes);

// The ids a save added to and removed from a document's id list, and the version the document
// has after it. An id is in at most one of the two lists.
struct JournalListEdit {
  uint32_t version = 0;
  std::vector<int32_t> added;
  std::vector<int32_t> removed;
};

// One change of a save: a document written whole, (without data) removed, or (with `list`) its
// id list edited.
struct JournalChange {
  std::string path;
  std::optional<std::string> data;
  std::optional<JournalListEdit> list = std::nullopt;
};
using JournalRecord = std::vector<JournalChange>;

// The formats: without list edits, which every build reads (an emptied journal is written in
// it, so that a store closed cleanly still opens in a build that knows no list edits), and the
// newest, with them.
inline constexpr int32_t kPlainJournalFormat = 1;
inline constexpr int32_t kJournalFormat = 2;

struct JournalHeader {
  StoreIdentity identity{};
  uint64_t checkpoint = 0;
  int32_t format = kJournalFormat;
};

// Produces a document's new bytes from its stored bytes and the list edit to apply (several
// edits of a replay already folded into one). Throws a SelvaneError when the document cannot be
// read or written.
using JournalListEditor = std::function<std::string(
    const std::string& path, const std::string& stored, const JournalListEdit& edit)>;

// What a journal file holds.
struct JournalContents {
  // nullopt: the file was shorter than a header (an empty journal).
  std::optional<JournalHeader> header;
  std::vector<JournalRecord> records;
  // Bytes from the header on that form whole records; the rest was never committed.
  std::size_t committedSize = 0;
  std::size_t ignoredBytes = 0;
};

// Reads a journal's bytes. A header with a wrong signature, version or checksum is refused with
// EStoreJournal; a torn or damaged record ends the records without an error, and so does a list
// edit in a file of a format without them.
JournalContents ParseJournal(std::span<const uint8_t> bytes);
// The same for the bytes of the file `source`, whose name the refusal begins with.
JournalContents ParseJournal(std::span<const uint8_t> bytes, std::string_view source);
// The bytes of a header, and of record number `sequence`.
std::vector<uint8_t> EncodeJournalHeader(const JournalHeader& header);
std::vector<uint8_t> EncodeJournalRecord(const JournalRecord& record, uint64_t sequence);

// Writes the records' changes into `store` in order: each document replaces the one of its
// path, each removal deletes the document of its path when there is one (a folder is never
// removed), and the list edits of a path are folded together and applied by `editor` once, after
// the last record (a document or removal of the path drops the edits before it). An edit of a
// document that is not there is an error. Applying records twice gives what once gives.
void ApplyJournalRecords(IZtStructuredStorage& store, std::span<const JournalRecord> records,
                         const JournalListEditor& editor);
// The same for a record without list edits (EStoreJournal when it has one).
void ApplyJournalRecord(IZtStructuredStorage& store, const JournalRecord& record);

// Removes the fresh journal files that a replacement interrupted by a crash left beside the
// journal at `journalPath` (rule 7). Only for the holder of the store's lock, at activation.
void RemoveInterruptedJournalCopies(const std::string& journalPath);

// The journal file of one store, open for appending.
class TStoreJournal {
 public:
  // Opens (creating when missing) the journal at `path` without reading it. A file that cannot
  // be opened is an EStoreJournal carrying the system's error.
  explicit TStoreJournal(std::string path);
  TStoreJournal(const TStoreJournal&) = delete;
  TStoreJournal& operator=(const TStoreJournal&) = delete;

  const std::string& Path() const { return path_; }
  // Reads and parses the file (see ParseJournal): the whole file until the acknowledged end is
  // known (ContinueAfter, Reset), then only up to that end.
  JournalContents Read();
  // After Read found `contents` (with a header) in this file: the next record follows its
  // committed records, over whatever was never committed.
  void ContinueAfter(const JournalContents& contents);
  // Empties the journal and writes a header for the store file of `header`, flushed to disk
  // with its folder; the next record is number 1. Throws EStoreJournal on any failure.
  void Reset(const JournalHeader& header);
  // Appends one record and flushes it with fdatasync, after settling the journal (Settle). On
  // failure the record is cut off again (rule 6) and EStoreJournal is raised; where that is not
  // done yet, the journal is unsettled. Refused before the end is known.
  void Append(const JournalRecord& record);
  // Bytes in the journal, header included.
  uint64_t Size() const { return size_; }
  // Records appended since the last Reset.
  uint64_t RecordCount() const { return next_sequence_ - 1; }
  // Whether records may hold list edits: not in a file of the plain format.
  bool TakesListEdits() const { return format_ >= kJournalFormat; }
  // Makes the journal one of the newest format, keeping its records: settled first, then
  // replaced whole (rule 7). Throws EStoreJournal when that fails; the journal then holds what
  // it held, of the format it had, or (when only the folder flush failed) is unsettled.
  void TakeListEdits();

  // The acknowledged end of the journal: its header, size and record count.
  struct AcknowledgedEnd {
    JournalHeader header;
    uint64_t size = 0;
    uint64_t records = 0;
  };
  AcknowledgedEnd End() const { return {header_, size_, next_sequence_ - 1}; }
  // Whether the file may still show, after a crash, a refused record beyond the acknowledged
  // end, or the journal it replaced: true from a failed cut-back or folder flush until Settle.
  bool Unsettled() const { return tail_uncut_ || folder_unflushed_; }
  // Makes the file hold only the acknowledged records, durably: cut back in place, or else
  // replaced whole; then its folder flushed where a replacement's flush is pending. Throws
  // EStoreJournal when that fails; the journal stays unsettled.
  void Settle();
  // For a journal object opened anew on the file that an earlier object left unsettled at
  // `end`: when the file still begins with that end's header and reaches that far, only the
  // acknowledged records count from now on (Read stops there) and the journal is unsettled,
  // so that it is settled before its next record; true then. False, changing nothing, when
  // the file is no longer that journal (another program has emptied or replaced it).
  bool ResumeUnsettled(const AcknowledgedEnd& end);

 private:
  // Cuts the file back to the acknowledged end and flushes it; false when that fails.
  bool CutBack();
  // Replaces the file whole (rule 7) with `header` and the acknowledged records; the text of
  // the failure when it fails.
  std::optional<std::string> Replace(const JournalHeader& header);

  std::string path_;
  TFile file_;
  uint64_t size_ = 0;
  uint64_t next_sequence_ = 1;
  JournalHeader header_;
  int32_t format_ = kJournalFormat;
  bool end_known_ = false;  // once Read and ContinueAfter, or Reset, have found the end
  // The file may hold a refused record beyond the acknowledged end.
  bool tail_uncut_ = false;
  // The file was replaced whole but its folder could not be flushed.
  bool folder_unflushed_ = false;
};

}  // namespace selvane
