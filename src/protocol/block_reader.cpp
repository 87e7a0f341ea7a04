/*
 * Decodes blocks from a plain message body by giving each layout::Layout<Block> a codec decoder
 * over a view of the body and then checking what the decoder reports. Every public Read ends in
 * ReadFixed, which decodes into a local value and moves position_ only once every check passes.
 * ReadAnnounced adds the block-header length check, and ReadReplyBlock picks a typed Read from the
 * reply code. Each failure goes through Fail, and a later success does not clear the recorded
 * text.
 */
#include "protocol/block_reader.h"

#include <utility>

#include "protocol/block_codec.h"
#include "protocol/block_layouts.h"

namespace selvane::protocol {

namespace {

// The failure of a fixed-part text whose length byte exceeds its field: the layout's own text
// where it names one, else that of a short fixed part.
template <typename L>
constexpr std::string_view BadTextError() {
  if constexpr (requires { L::kBadText; }) {
    return L::kBadText;
  } else {
    return L::kPartialRead;
  }
}

}  // namespace

// Lets each check fail in one statement; error_ is a view, so the text passed in must outlive
// later calls to Error().
bool BlockReader::Fail(std::string_view error) {
  error_ = error;
  return false;
}

template <typename Block>
bool BlockReader::ReadFixed(Block& block) {
  using L = layout::Layout<Block>;
  // Measured from position_, not the body's start, so a block near the end fails before any byte
  // is decoded.
  if (Remaining() < L::kSize) return Fail(L::kPartialRead);
  codec::FixedDecoder fixed(plain_.substr(position_, L::kSize));
  Block read;
  L::Fixed(fixed, read);
  if (!fixed.ok()) return Fail(BadTextError<L>());
  // position_ itself changes only at the end of this method, so every failure below leaves the
  // reader where it was.
  std::size_t end = position_ + L::kSize;
  if constexpr (layout::HasTexts<Block>) {
    // The variable part's length is a signed field of the fixed part, read at the layout's
    // kVariableLength offset, hence the negative check next.
    const int32_t declared = fixed.I32At(L::kVariableLength);
    if (declared < 0 || declared > format::kMaxVariableLength) return Fail(L::kInvalidTexts);
    const auto length = static_cast<std::size_t>(declared);
    // Written as a subtraction so no sum can overflow: end is at most plain_.size() because the
    // fixed part fitted. With a 200-byte body, end 150 and length 60, 50 < 60 fails with
    // kPartialTexts.
    if (plain_.size() - end < length) return Fail(L::kPartialTexts);
    codec::TextDecoder texts(plain_.substr(end, length));
    L::Texts(texts, read);
    // Complete() is the check that the texts fill the declared bytes exactly; any shortfall or
    // excess fails with kInvalidTexts.
    if (!texts.Complete()) return Fail(L::kInvalidTexts);
    end += length;
  }
  position_ = end;
  block = std::move(read);
  return true;
}

template <typename Block>
bool BlockReader::ReadAnnounced(const NMB& header, Block& block) {
  using L = layout::Layout<Block>;
  // The announced length covers the fixed part alone, never the texts after it, so it must equal
  // L::kSize exactly; one byte more or less fails before anything is decoded.
  if (header.length != static_cast<int32_t>(L::kSize)) return Fail(L::kBadLength);
  return ReadFixed(block);
}

template <typename Block>
bool BlockReader::ReadAlternative(const NMB& header, ReplyBlock& block) {
  // Going through the typed overload keeps that overload's own checks, such as the logon reply's
  // kind and target; the variant is assigned only on success.
  Block read;
  if (!Read(header, read)) return false;
  block = std::move(read);
  return true;
}

bool BlockReader::Read(MH& header) {
  // ReadFixed would advance the reader over a well-formed but invalid header, so the read runs on
  // a copy whose position is adopted only after IsValidMessageHeader passes.
  BlockReader probe = *this;
  MH read;
  if (!probe.ReadFixed(read)) return Fail(probe.error_);
  if (!IsValidMessageHeader(read)) return Fail(text::kInvalidMessageHeader);
  position_ = probe.position_;
  header = std::move(read);
  return true;
}

bool BlockReader::Read(ResponseHeader& header) {
  // Compares the whole body's size, not Remaining(), so only a body too short for any response
  // header gets this text; a short remainder in a longer body falls to ReadFixed's kPartialRead.
  if (plain_.size() < format::response::kSize) return Fail(text::kInvalidResponseHeader);
  return ReadFixed(header);
}

bool BlockReader::Read(NMB& header) { return ReadFixed(header); }

bool BlockReader::Read(const NMB& header, SRM& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SORM& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, URM& block) { return ReadAnnounced(header, block); }
// Value blocks follow their URM with no block header, so there is no announced length to compare.
bool BlockReader::Read(URIV& values) { return ReadFixed(values); }
bool BlockReader::Read(URBV& values) { return ReadFixed(values); }
bool BlockReader::Read(URSV& values) { return ReadFixed(values); }
bool BlockReader::Read(const NMB& header, ATRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, ATCRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, STCRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, AURB& block) { return ReadAnnounced(header, block); }

bool BlockReader::Read(const NMB& header, LRB& block) {
  using L = layout::Layout<LRB>;
  // Kind is checked before target, so a header wrong in both reports kPrematureEndOfData; the
  // length check comes last.
  if (header.kind != L::kKind) return Fail(text::kPrematureEndOfData);
  if (header.target != L::kTarget) return Fail(text::kInvalidLRB);
  return ReadAnnounced(header, block);
}

bool BlockReader::Read(const NMB& header, SQMRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SQRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, STRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SCLRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SURB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SARB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SORB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SQTRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SCSRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, STPM& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, STPRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SWRM& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SWRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SNTM& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, SNTRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, UARB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, URRB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, ANARB& block) { return ReadAnnounced(header, block); }
bool BlockReader::Read(const NMB& header, ANRRB& block) { return ReadAnnounced(header, block); }

bool BlockReader::ReadReplyBlock(const NMB& header, ReplyBlock& block) {
  namespace code = format::reply_code;
  const uint16_t reply = header.target;
  // The two ranges are tested before the switch, so any code inside them takes URRB or UARB even
  // if a case below also names it.
  if (reply >= code::kFirstRejected && reply <= code::kLastRejected) {
    return ReadAlternative<URRB>(header, block);
  }
  if (reply >= code::kFirstApplied && reply <= code::kLastApplied) {
    return ReadAlternative<UARB>(header, block);
  }
  switch (reply) {
    case code::kLogon:
      return ReadAlternative<LRB>(header, block);
    case code::kQueueManager:
      return ReadAlternative<SQMRB>(header, block);
    case code::kQueue:
    case code::kQueueOfTasks:
      return ReadAlternative<SQRB>(header, block);
    case code::kTask:
      return ReadAlternative<STRB>(header, block);
    case code::kCommandFile:
      return ReadAlternative<SCLRB>(header, block);
    case code::kUser:
      return ReadAlternative<SURB>(header, block);
    case code::kRunOutput:
      return ReadAlternative<SORB>(header, block);
    case code::kQueueType:
      return ReadAlternative<SQTRB>(header, block);
    case code::kClusterState:
      return ReadAlternative<SCSRB>(header, block);
    case code::kTaskPage:
      return ReadAlternative<STPRB>(header, block);
    case code::kTaskControl:
      return ReadAlternative<STCRB>(header, block);
    case code::kWaitReason:
      return ReadAlternative<SWRB>(header, block);
    case code::kNextTrigger:
      return ReadAlternative<SNTRB>(header, block);
    case code::kQueueManagerUnchanged:
    case code::kQueueUnchangedIdle:
    case code::kQueueOfTasksUnchanged:
    case code::kTaskUnchanged:
    case code::kUnchangedSpare:
    case code::kQueueUnchangedBusy:
    case code::kUserUnchanged:
    case code::kTaskNotListed:
      // Every unchanged-object code shares SARB; which one it was stays only in the header.
      return ReadAlternative<SARB>(header, block);
    case code::kPurgeRefused:
      return ReadAlternative<URRB>(header, block);
    case code::kAddTaskRejected:
    case code::kAddQueueRejected:
    case code::kAddUserRejected:
      return ReadAlternative<ANRRB>(header, block);
    case code::kTaskAdded:
    case code::kQueueAdded:
    case code::kUserAdded:
      return ReadAlternative<ANARB>(header, block);
    case code::kPurgeDone:
      // No block follows a purge acknowledgement, so nothing is read and the position stays; a
      // non-zero length would announce bytes that are never there.
      if (header.length != 0) return Fail(text::kInvalidNMBLenForPurgeDone);
      block = std::monostate{};
      return true;
    default:
      return Fail(text::kInvalidNMBRequestTarget);
  }
}

}  // namespace selvane::protocol
