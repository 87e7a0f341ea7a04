/*
 * Keeps a write-ahead journal of store changes in a file. The file holds a fixed header
 * (signature, format, store identity, checkpoint, zeroed reserved bytes and a checksum) followed
 * by records, each framed by marks, a body length, a sequence number and a checksum. ParseJournal
 * accepts records in order until the first one that is cut short or fails a check, and
 * ApplyJournalRecords replays them into a structured store, folding list edits per document.
 * TStoreJournal owns the open file and tracks the acknowledged end in size_ and next_sequence_.
 * Reset, ContinueAfter or ResumeUnsettled must set that end before Append will write, and Settle
 * removes any partly written record before the next one is added.
 */
#include "store/store_journal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "common/error.h"
#include "common/text_routines.h"
#include "platform/random_text.h"
#include "store/file_system.h"
#include "store/le_bytes.h"
#include "store/structured_storage.h"

namespace selvane {
namespace {

// These sixteen bytes open the header; the format number follows them, then the identity and the
// checkpoint.
constexpr std::string_view kSignature = "SelvaneSSJournal";
// The checkpoint ends here. The bytes from kReservedAt up to kChecksumAt are written as zero and
// must read back as zero.
constexpr std::size_t kReservedAt = 44;
// The header checksum covers bytes 0 to 59 and is stored in the four bytes from offset 60.
constexpr std::size_t kChecksumAt = 60;
constexpr std::string_view kRecordMark = "SSJR";
constexpr std::string_view kCommitMark = "SSJC";
// Record mark, length and sequence before the body; checksum and commit mark after it.
constexpr std::size_t kRecordHead = 16;
// Example: a record with no changes has a four-byte body (its count), so it takes 16 + 4 + 8 = 28
// bytes.
constexpr std::size_t kRecordTail = 8;
// Kind byte written before each change's path. ParseBody refuses any other value, and refuses
// kListEdit in a format below kJournalFormat.
constexpr uint8_t kDocument = 1;
constexpr uint8_t kRemoval = 2;
constexpr uint8_t kListEdit = 3;
// The characters a unique file name adds after its prefix (CreateUniqueFile).
constexpr std::size_t kUniqueSuffixSize = 6;

// Unsigned values pass through the signed writer and reader by reinterpreting their bits; a u64 is
// stored as two u32s, low half first.
void PutU32(LeWriter& out, uint32_t value) { out.PutI32(static_cast<int32_t>(value)); }
void PutU64(LeWriter& out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}
bool ReadU32(LeReader& in, uint32_t& value) {
  int32_t raw = 0;
  if (!in.ReadI32(raw)) return false;
  value = static_cast<uint32_t>(raw);
  return true;
}
bool ReadU64(LeReader& in, uint64_t& value) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (!ReadU32(in, low) || !ReadU32(in, high)) return false;
  value = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}
// Throws std::out_of_range when fewer than four bytes remain at offset, so each caller checks the
// length first.
uint32_t U32At(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<uint32_t>(LeReader::GetI32(bytes, offset));
}
bool SameText(std::span<const uint8_t> bytes, std::string_view text) {
  return bytes.size() == text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// Example: with 12 bytes left after the count, a count of 3 passes and a count of 4 is refused.
bool ReadIds(LeReader& in, std::vector<int32_t>& ids) {
  uint32_t count = 0;
  // Each id takes four bytes: a count that the body cannot hold is refused before any space
  // is set aside for it.
  if (!ReadU32(in, count) || count > in.Remaining() / 4) return false;
  ids.resize(count);
  for (int32_t& id : ids) {
    if (!in.ReadI32(id)) return false;
  }
  return true;
}

void PutIds(LeWriter& out, const std::vector<int32_t>& ids) {
  PutU32(out, static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids) out.PutI32(id);
}

// The body of one record; nullopt when it is not well formed.
std::optional<JournalRecord> ParseBody(std::span<const uint8_t> body, int32_t format) {
  LeReader in(body);
  uint32_t count = 0;
  if (!ReadU32(in, count)) return std::nullopt;
  JournalRecord record;
  // The change count is not checked against the body length; a count larger than the changes that
  // follow fails at the first read past the end.
  for (uint32_t i = 0; i < count; ++i) {
    std::string kind;
    uint16_t length = 0;
    JournalChange change;
    // Path lengths run from 1 to kMaxJournalPath, the same range EncodeJournalRecord allows.
    if (!in.ReadBytes(1, kind) || !in.ReadU16(length) || length == 0 || length > kMaxJournalPath ||
        !in.ReadBytes(length, change.path)) {
      return std::nullopt;
    }
    if (static_cast<uint8_t>(kind[0]) == kDocument) {
      uint32_t size = 0;
      std::string data;
      if (!ReadU32(in, size) || !in.ReadBytes(size, data)) return std::nullopt;
      change.data = std::move(data);
    } else if (static_cast<uint8_t>(kind[0]) == kListEdit && format >= kJournalFormat) {
      JournalListEdit edit;
      if (!ReadU32(in, edit.version) || !ReadIds(in, edit.added) || !ReadIds(in, edit.removed)) {
        return std::nullopt;
      }
      change.list = std::move(edit);
    } else if (static_cast<uint8_t>(kind[0]) != kRemoval) {
      return std::nullopt;
    }
    record.push_back(std::move(change));
  }
  // Bytes left over after the last change mean the body does not match what was encoded, so the
  // whole record is refused.
  if (in.Remaining() != 0) return std::nullopt;
  return record;
}

}  // namespace

// Throws rather than return a partly filled identity when the system cannot supply random bytes.
StoreIdentity NewStoreIdentity() {
  StoreIdentity identity{};
  std::error_code error;
  if (!FillRandomBytes(identity, error)) {
    throw EStoreJournal("Cannot draw a store identity: " + error.message());
  }
  return identity;
}

// Writes two lowercase hex digits per byte, high nibble first; ParseIdentityText reverses this.
std::string IdentityText(const StoreIdentity& identity) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : identity) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Refuses any length but 32 and any character outside 0-9 and a-f. For example, text starting "0a"
// gives a first byte of 10.
std::optional<StoreIdentity> ParseIdentityText(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  StoreIdentity identity{};
  for (std::size_t i = 0; i < identity.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    identity[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return identity;
}

// A table-driven 32-bit cyclic check. The 256-entry table is built once, on the first call; the
// register starts with every bit set and is inverted at the end.
uint32_t JournalChecksum(std::span<const uint8_t> bytes) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The fields run up to kReservedAt. The resize pads the reserved bytes with zeros up to
// kChecksumAt, and the checksum of those 60 bytes is appended, giving a 64-byte header.
std::vector<uint8_t> EncodeJournalHeader(const JournalHeader& header) {
  std::vector<uint8_t> bytes;
  LeWriter out(&bytes);
  out.PutBytes(kSignature);
  out.PutI32(header.format);
  out.PutBytes({reinterpret_cast<const char*>(header.identity.data()), header.identity.size()});
  PutU64(out, header.checkpoint);
  bytes.resize(kChecksumAt, 0);
  PutU32(out, JournalChecksum(bytes));
  return bytes;
}

std::vector<uint8_t> EncodeJournalRecord(const JournalRecord& record, uint64_t sequence) {
  std::vector<uint8_t> bytes;
  LeWriter out(&bytes);
  out.PutBytes(kRecordMark);
  // The length slot is patched once the body is known. The checksum then covers everything from
  // this field through the body, so the length and sequence are protected along with the changes.
  PutU32(out, 0);  // the body length, set below
  PutU64(out, sequence);
  PutU32(out, static_cast<uint32_t>(record.size()));
  for (const JournalChange& change : record) {
    if (change.path.empty() || change.path.size() > kMaxJournalPath) {
      throw EStoreJournal("Journal path out of range: " + change.path);
    }
    // A change with a list edit is written as a list edit even if it also has data. Data alone
    // makes a document, and neither makes a removal.
    bytes.push_back(change.list ? kListEdit : change.data ? kDocument : kRemoval);
    out.PutU16(static_cast<uint16_t>(change.path.size()));
    out.PutBytes(change.path);
    if (change.list) {
      PutU32(out, change.list->version);
      PutIds(out, change.list->added);
      PutIds(out, change.list->removed);
    } else if (change.data) {
      PutU32(out, static_cast<uint32_t>(change.data->size()));
      out.PutBytes(*change.data);
    }
  }
  // Example: a record removing "a" has a body of 4 + 1 + 2 + 1 = 8 bytes (count, kind, path
  // length, path).
  const std::size_t body = bytes.size() - kRecordHead;
  if (body > kMaxJournalRecordBody) throw EStoreJournal("Journal record too large");
  LeWriter::SetI32(bytes, 4, static_cast<int32_t>(body));
  PutU32(out, JournalChecksum(std::span<const uint8_t>(bytes).subspan(4)));
  out.PutBytes(kCommitMark);
  return bytes;
}

JournalContents ParseJournal(std::span<const uint8_t> bytes) { return ParseJournal(bytes, {}); }

JournalContents ParseJournal(std::span<const uint8_t> bytes, std::string_view source) {
  // A refusal names the file it came from, when there is one.
  const auto refuse = [source](const std::string& text) {
    return EStoreJournal(source.empty() ? text : "\"" + std::string(source) + "\": " + text);
  };
  JournalContents contents;
  // A file too short for a header is not an error: it reads as empty, with all of its bytes
  // ignored.
  if (bytes.size() < kJournalHeaderSize) {
    contents.ignoredBytes = bytes.size();
    return contents;
  }
  const std::span<const uint8_t> head = bytes.first(kJournalHeaderSize);
  if (!SameText(head.first(kSignature.size()), kSignature)) {
    throw refuse("Not a store journal (wrong signature)");
  }
  // The signature is tested before the checksum, so a file of another kind gets its own message.
  if (U32At(head, kChecksumAt) != JournalChecksum(head.first(kChecksumAt))) {
    throw refuse("Store journal header damaged (checksum)");
  }
  LeReader in(head.subspan(kSignature.size()));
  int32_t version = 0;
  std::string identity;
  JournalHeader header;
  std::string reserved;
  // The reserved bytes are written as zero: anything else is not a header this format wrote.
  if (!in.ReadI32(version) || !in.ReadBytes(header.identity.size(), identity) ||
      !ReadU64(in, header.checkpoint) || !in.ReadBytes(kChecksumAt - kReservedAt, reserved) ||
      reserved.find_first_not_of('\0') != std::string::npos) {
    throw refuse("Store journal header damaged");
  }
  // The accepted version is passed on to ParseBody, which uses it to decide whether list edits are
  // allowed.
  if (version < kPlainJournalFormat || version > kJournalFormat) {
    throw refuse("Store journal version " + std::to_string(version) + " not supported");
  }
  header.format = version;
  std::memcpy(header.identity.data(), identity.data(), header.identity.size());
  contents.header = header;

  std::size_t at = kJournalHeaderSize;
  // Records must carry sequence numbers 1, 2, 3 and so on. The first record that is out of
  // sequence, cut short, damaged or missing its commit mark ends the committed part, and nothing
  // after it is read.
  for (uint64_t sequence = 1;; ++sequence) {
    const std::span<const uint8_t> rest = bytes.subspan(at);
    if (rest.size() < kRecordHead + kRecordTail || !SameText(rest.first(4), kRecordMark)) break;
    const uint32_t body = U32At(rest, 4);
    // The subtraction cannot wrap, because the test above ensured rest holds a head and a tail.
    // Example: with 30 bytes left, a body of 6 fits and a body of 7 does not.
    if (body > kMaxJournalRecordBody || rest.size() - kRecordHead - kRecordTail < body) break;
    const std::size_t checked = kRecordHead + body;
    if (U32At(rest, 8) != static_cast<uint32_t>(sequence) ||
        U32At(rest, 12) != static_cast<uint32_t>(sequence >> 32) ||
        U32At(rest, checked) != JournalChecksum(rest.subspan(4, checked - 4)) ||
        !SameText(rest.subspan(checked + 4, 4), kCommitMark)) {
      break;
    }
    std::optional<JournalRecord> record = ParseBody(rest.subspan(kRecordHead, body), version);
    if (!record) break;
    contents.records.push_back(std::move(*record));
    at += checked + kRecordTail;
  }
  // committedSize is where the next record belongs; every byte past it is counted as ignored.
  contents.committedSize = at;
  contents.ignoredBytes = bytes.size() - at;
  return contents;
}

namespace {

void WriteStoreDocument(IZtStructuredStorage& store, const std::string& path,
                        const std::string& data) {
  // Written over in place, so that the folder keeps its entry (removing one from a large
  // folder costs as much as the folder's size).
  const std::unique_ptr<TZtStructuredFile> file = store.OpenFile(path, ZtOpenMode::kCreate);
  file->Write(data);
  // Trimming after the write drops any bytes left over from a longer former content.
  file->SetSize(static_cast<int64_t>(data.size()));
}

// The list edits of one document, folded: the last word on each id, and the last version.
struct FoldedEdit {
  uint32_t version = 0;
  // Maps each id to whether its last edit added it (true) or removed it (false).
  std::map<int32_t, bool> present;
};

}  // namespace

// Document writes and removals are applied in journal order. List edits are only gathered; after
// all records, each edited document gets one folded edit through the editor, based on its current
// text.
void ApplyJournalRecords(IZtStructuredStorage& store, std::span<const JournalRecord> records,
                         const JournalListEditor& editor) {
  // By path as the store compares them, in the order first edited.
  std::map<std::string, FoldedEdit> folded;
  // Holds the keys in first-edit order, each with the path as the journal spelled it, because the
  // map alone would replay in key order.
  std::vector<std::pair<std::string, std::string>> order;
  for (const JournalRecord& record : records) {
    for (const JournalChange& change : record) {
      // The path as the store compares paths: without regard to case, "/" read as "\\".
      std::string key = UpperText(change.path);
      std::replace(key.begin(), key.end(), '/', '\\');
      if (change.list) {
        // Example: record 1 adds id 5 and record 2 removes it. The fold ends with present[5]
        // false, so the one edit applied removes 5 and carries record 2's version.
        auto [at, fresh] = folded.try_emplace(key);
        if (fresh) order.emplace_back(key, change.path);
        at->second.version = change.list->version;
        for (int32_t id : change.list->added) at->second.present[id] = true;
        for (int32_t id : change.list->removed) at->second.present[id] = false;
        continue;
      }
      // The document as written or removed here already holds every edit before it.
      if (folded.erase(key) != 0) {
        // Dropping the key from order as well means a later list edit of the same document is
        // queued again, after the edits that follow it.
        std::erase_if(order, [&](const auto& entry) { return entry.first == key; });
      }
      if (!change.data) {
        // Only ever a document: never a folder and what it holds.
        if (store.FileExists(change.path)) store.Delete(change.path);
        continue;
      }
      WriteStoreDocument(store, change.path, *change.data);
    }
  }
  for (const auto& [key, path] : order) {
    const FoldedEdit& fold = folded.at(key);
    // A missing editor is refused only when a list edit is waiting, by which point every document
    // write has already been applied.
    if (!editor) throw EStoreJournal("A list edit of \"" + path + "\" cannot be applied here");
    if (!store.FileExists(path)) {
      throw EStoreJournal("The journal edits \"" + path + "\", which the store does not hold");
    }
    JournalListEdit edit;
    edit.version = fold.version;
    for (const auto& [id, present] : fold.present)
      (present ? edit.added : edit.removed).push_back(id);
    // The editor receives the document's current text and the folded edit; the text it returns
    // replaces the document in place.
    WriteStoreDocument(store, path,
                       editor(path, store.OpenFile(path, ZtOpenMode::kRead)->ReadAll(), edit));
  }
}

// Passes no editor, so a record holding a list edit throws after its document changes have been
// applied.
void ApplyJournalRecord(IZtStructuredStorage& store, const JournalRecord& record) {
  ApplyJournalRecords(store, std::span<const JournalRecord>(&record, 1), nullptr);
}

// Copies made by Replace are named after the journal plus "." and six characters from
// CreateUniqueFile. Only regular files with exactly that name shape are removed, and every
// failure, including an unreadable folder, is ignored.
void RemoveInterruptedJournalCopies(const std::string& journalPath) {
  const std::filesystem::path journal(journalPath);
  const std::string prefix = journal.filename().string() + ".";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOfFile(journalPath), error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name.size() == prefix.size() + kUniqueSuffixSize && name.starts_with(prefix) &&
        entry.is_regular_file(ignored)) {
      // A copy that did not replace the journal holds nothing the journal lacks.
      RemoveFile(entry.path().string(), ignored);
    }
  }
}

// Creates the file if it is missing, readable and writable only by its owner. Nothing is read or
// written here; Reset, ContinueAfter or ResumeUnsettled decide where records go.
TStoreJournal::TStoreJournal(std::string path) : path_(std::move(path)) {
  FileOpening how;
  how.access = FileOpening::Access::kReadWrite;
  how.create = true;
  how.permissions = 0600;
  std::error_code error;
  file_ = OpenFile(path_, how, error);
  if (!file_.IsOpen()) {
    throw EStoreJournal("Cannot open \"" + path_ + "\": " + error.message(), error);
  }
}

JournalContents TStoreJournal::Read() {
  const auto failure = [&](const std::error_code& error) {
    return EStoreJournal("Cannot read \"" + path_ + "\": " + error.message(), error);
  };
  std::error_code error;
  int64_t size = 0;
  if (!file_.Size(size, error)) throw failure(error);
  // Past the acknowledged end there is at most a record that was refused.
  if (end_known_) size = std::min<int64_t>(size, static_cast<int64_t>(size_));
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (!file_.ReadAt(0, bytes.data(), bytes.size(), got, error)) throw failure(error);
  // The file may have shrunk since its size was taken, so the buffer is cut to the bytes that
  // actually arrived.
  bytes.resize(got);
  return ParseJournal(bytes, path_);
}

// Adopts a parse as the acknowledged end: the next record goes at committedSize, numbered one past
// the records found. A parse with no header keeps the current header_.
void TStoreJournal::ContinueAfter(const JournalContents& contents) {
  if (contents.header) header_ = *contents.header;
  format_ = header_.format;
  size_ = contents.committedSize;
  next_sequence_ = contents.records.size() + 1;
  end_known_ = true;
}

void TStoreJournal::Reset(const JournalHeader& header) {
  // end_known_ becomes true again only after every step below succeeds, so a throw here blocks
  // Append until a later Reset or resume.
  end_known_ = false;
  const std::vector<uint8_t> bytes = EncodeJournalHeader(header);
  std::error_code error;
  std::size_t written = 0;
  if (!file_.SetSize(0, error) || !file_.WriteAt(0, bytes.data(), bytes.size(), written, error) ||
      !file_.SyncData(error)) {
    throw EStoreJournal("Cannot empty \"" + path_ + "\": " + error.message(), error);
  }
  // Nothing of a refused record is left; the file may be new, and its name is durable once
  // the folder is.
  tail_uncut_ = false;
  if (!SyncFolder(FolderOfFile(path_), error)) {
    throw EStoreJournal("Cannot flush the folder of \"" + path_ + "\": " + error.message(), error);
  }
  folder_unflushed_ = false;
  size_ = bytes.size();
  next_sequence_ = 1;
  header_ = header;
  format_ = header.format;
  end_known_ = true;
}

// Truncates to the acknowledged end and syncs. Returns false on any failure, leaving the caller to
// choose between replacing the journal and trying again later.
bool TStoreJournal::CutBack() {
  std::error_code error;
  return file_.SetSize(static_cast<int64_t>(size_), error) && file_.SyncData(error);
}

// Writes a copy holding this header and the acknowledged records read from the current file, then
// renames it over the journal. Returns a message instead of throwing, so Append can still throw
// its own cause.
std::optional<std::string> TStoreJournal::Replace(const JournalHeader& header) {
  const auto failure = [&](std::string_view what, const std::error_code& error) {
    return std::string(what) + " \"" + path_ + "\": " + error.message();
  };
  std::vector<uint8_t> bytes = EncodeJournalHeader(header);
  // The buffer holds the new header, then the old file's bytes from kJournalHeaderSize up to
  // size_; anything past size_ is left out of the copy.
  bytes.resize(std::max<std::size_t>(bytes.size(), size_));
  std::error_code error;
  std::size_t done = 0;
  if (!file_.ReadAt(static_cast<int64_t>(kJournalHeaderSize), bytes.data() + kJournalHeaderSize,
                    bytes.size() - kJournalHeaderSize, done, error)) {
    return failure("Cannot read", error);
  }
  // A short read means the acknowledged records are not all present, so no copy is made.
  if (done != bytes.size() - kJournalHeaderSize) {
    return "\"" + path_ + "\" is shorter than its acknowledged records";
  }
  const std::filesystem::path journal(path_);
  std::string fresh;
  TFile file =
      CreateUniqueFile(FolderOfFile(path_), journal.filename().string() + ".", fresh, error);
  if (!file.IsOpen()) return failure("Cannot make a new copy of", error);
  // The copy takes the journal's permissions where it can; one left private is as good.
  (void)file.CopyModeFrom(path_);
  std::error_code ignored;
  if (!file.WriteAt(0, bytes.data(), bytes.size(), done, error) || !file.SyncData(error)) {
    RemoveFile(fresh, ignored);
    return failure("Cannot write a new copy of", error);
  }
  if (!RenameFile(fresh, path_, error)) {
    RemoveFile(fresh, ignored);
    return failure("Cannot replace", error);
  }
  // The name is the copy's from here on, whatever follows.
  file_ = std::move(file);
  header_ = header;
  format_ = header.format;
  tail_uncut_ = false;
  // If the folder flush below fails, folder_unflushed_ stays set and Settle retries the flush
  // before the next record.
  folder_unflushed_ = true;
  if (!SyncFolder(FolderOfFile(path_), error)) {
    return failure("Cannot flush the folder of", error);
  }
  folder_unflushed_ = false;
  return std::nullopt;
}

// Runs before each append. A possibly partial record past size_ is cut off, or else the journal is
// replaced without it, and any pending folder flush is retried. A failure throws and leaves the
// flags set for the next attempt.
void TStoreJournal::Settle() {
  if (tail_uncut_ && !CutBack()) {
    if (std::optional<std::string> failure = Replace(header_)) throw EStoreJournal(*failure);
  }
  tail_uncut_ = false;
  std::error_code error;
  if (folder_unflushed_ && !SyncFolder(FolderOfFile(path_), error)) {
    throw EStoreJournal("Cannot flush the folder of \"" + path_ + "\": " + error.message(), error);
  }
  folder_unflushed_ = false;
}

// Resumes from an end acknowledged earlier, without reading any records. The file must start with
// exactly that header and reach at least end.size; on any mismatch it returns false and changes
// nothing. tail_uncut_ is set because bytes past end.size may be a partial record, which Settle
// cuts off before the next append.
bool TStoreJournal::ResumeUnsettled(const AcknowledgedEnd& end) {
  const std::vector<uint8_t> expected = EncodeJournalHeader(end.header);
  std::vector<uint8_t> head(expected.size());
  std::error_code error;
  int64_t size = 0;
  std::size_t got = 0;
  if (!file_.Size(size, error) || !file_.ReadAt(0, head.data(), head.size(), got, error)) {
    throw EStoreJournal("Cannot read \"" + path_ + "\": " + error.message(), error);
  }
  if (got != head.size() || head != expected || static_cast<uint64_t>(size) < end.size) {
    return false;
  }
  header_ = end.header;
  format_ = end.header.format;
  size_ = end.size;
  next_sequence_ = end.records + 1;
  end_known_ = true;
  tail_uncut_ = true;
  return true;
}

// Moves the journal to the list-edit format by rewriting it through Replace, with the same
// identity and checkpoint. Settle runs first so that any pending cut or folder flush is finished
// before the copy.
void TStoreJournal::TakeListEdits() {
  if (TakesListEdits()) return;
  if (!end_known_) {
    throw EStoreJournal("\"" + path_ + "\" cannot be replaced until the next checkpoint");
  }
  Settle();
  if (std::optional<std::string> failure =
          Replace({header_.identity, header_.checkpoint, kJournalFormat})) {
    throw EStoreJournal(*failure);
  }
}

// The record goes at size_ with next_sequence_. Both advance only after the data is synced, so a
// failed write leaves the acknowledged end where it was.
void TStoreJournal::Append(const JournalRecord& record) {
  if (!end_known_)
    throw EStoreJournal("\"" + path_ + "\" cannot be appended to until the next checkpoint");
  Settle();
  if (!TakesListEdits() &&
      std::any_of(record.begin(), record.end(), [](const auto& change) { return change.list; })) {
    throw EStoreJournal("\"" + path_ + "\" is of a format without list edits");
  }
  const std::vector<uint8_t> bytes = EncodeJournalRecord(record, next_sequence_);
  std::error_code error;
  std::size_t written = 0;
  if (file_.WriteAt(static_cast<int64_t>(size_), bytes.data(), bytes.size(), written, error) &&
      file_.SyncData(error)) {
    size_ += bytes.size();
    ++next_sequence_;
    return;
  }
  // Kept so that the thrown error names the failed write rather than any later cut or replace.
  const std::error_code cause = error;
  // Whatever part of the record reached the file must never be read as committed: cut off in
  // place, or else the journal is replaced by a copy without it; failing both, it is settled
  // before the next record.
  if (!CutBack()) {
    tail_uncut_ = true;
    (void)Replace(header_);  // a failure leaves the journal unsettled, which says enough
  }
  throw EStoreJournal("Cannot append to \"" + path_ + "\": " + cause.message(), cause);
}

}  // namespace selvane
