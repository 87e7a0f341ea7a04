/*
 * Encodes blocks into body_ through layout::Layout<Block>: the layout fills a fixed-size encoder
 * and, for blocks with texts, a separate text encoder whose size is then written into the fixed
 * part. Append encodes straight into body_. AppendWithHeader encodes the implied block header and
 * the block into a scratch string and appends it only when both succeed. The public Write
 * overloads choose between the two and supply the target, either the caller's code or the layout's
 * kTarget.
 */
#include "protocol/block_writer.h"

#include "protocol/block_codec.h"
#include "protocol/block_layouts.h"

namespace selvane::protocol {

namespace {

// Appends the fixed part of `block` and its variable part, if any, to `out`; on a text too long
// for its field sets `error` and leaves `out` alone.
template <typename Block>
bool Encode(const Block& block, std::string& out, std::string_view& error) {
  using L = layout::Layout<Block>;
  codec::FixedEncoder fixed(L::kSize);
  L::Fixed(fixed, block);
  // Only layouts that name kWriteFault have the fixed encoder's result checked.
  if constexpr (requires { L::kWriteFault; }) {
    if (!fixed.ok()) {
      error = L::kWriteFault;
      return false;
    }
  }
  if constexpr (layout::HasTexts<Block>) {
    // Texts are encoded on their own first, since their total size must be known before the fixed
    // part is appended.
    codec::TextEncoder texts;
    L::Texts(texts, block);
    if (!texts.ok()) {
      error = L::kTextsWriteFault;
      return false;
    }
    // The variable length is written into the already filled fixed part: 12 bytes of texts put 12
    // at kVariableLength, the value ReadFixed later reads back and range-checks.
    fixed.Field(L::kVariableLength, static_cast<int32_t>(texts.bytes().size()));
    out += fixed.bytes();
    out += texts.bytes();
  } else {
    out += fixed.bytes();
  }
  return true;
}

}  // namespace

template <typename Block>
bool BlockWriter::Append(const Block& block) {
  // Encode touches its output only after every check passes, so a failure leaves body_ as it was.
  return Encode(block, body_, error_);
}

template <typename Block>
bool BlockWriter::AppendWithHeader(uint16_t target, const Block& block) {
  using L = layout::Layout<Block>;
  // Scratch string: if the header encodes but the block fails, the header bytes are dropped with
  // it instead of reaching body_.
  std::string encoded;
  // The header's length is the fixed size alone, matching what ReadAnnounced demands on the
  // reading side whatever the texts add.
  if (!Encode(NMB{L::kKind, target, static_cast<int32_t>(L::kSize)}, encoded, error_) ||
      !Encode(block, encoded, error_)) {
    return false;
  }
  body_ += encoded;
  return true;
}

bool BlockWriter::Write(const MH& header) { return Append(header); }
bool BlockWriter::Write(const ResponseHeader& header) { return Append(header); }
void BlockWriter::Write(const NMB& header) { Append(header); }

void BlockWriter::Write(uint16_t target, const SRM& block) { AppendWithHeader(target, block); }
void BlockWriter::Write(const SORM& block) {
  AppendWithHeader(layout::Layout<SORM>::kTarget, block);
}
void BlockWriter::Write(uint16_t target, const URM& block) { AppendWithHeader(target, block); }
void BlockWriter::Write(const URIV& values) { Append(values); }
void BlockWriter::Write(const URBV& values) { Append(values); }
bool BlockWriter::Write(const URSV& values) { return Append(values); }
// Encoded through Layout<URRV>, not Layout<URSV>, so its failure can carry its own error text.
bool BlockWriter::Write(const URRV& values) { return Append(values); }

bool BlockWriter::Write(const ATRB& block) {
  return AppendWithHeader(layout::Layout<ATRB>::kTarget, block);
}
bool BlockWriter::Write(const ATCRB& block) {
  return AppendWithHeader(layout::Layout<ATCRB>::kTarget, block);
}
bool BlockWriter::Write(const STCRB& block) {
  return AppendWithHeader(layout::Layout<STCRB>::kTarget, block);
}
bool BlockWriter::Write(const AURB& block) {
  return AppendWithHeader(layout::Layout<AURB>::kTarget, block);
}

bool BlockWriter::Write(const LRB& block) {
  return AppendWithHeader(layout::Layout<LRB>::kTarget, block);
}
bool BlockWriter::Write(const SQMRB& block) {
  return AppendWithHeader(layout::Layout<SQMRB>::kTarget, block);
}
// The reader takes both kQueue and kQueueOfTasks as SQRB, so the caller picks the code.
bool BlockWriter::Write(uint16_t code, const SQRB& block) { return AppendWithHeader(code, block); }
bool BlockWriter::Write(const STRB& block) {
  return AppendWithHeader(layout::Layout<STRB>::kTarget, block);
}
bool BlockWriter::Write(const SORB& block) {
  return AppendWithHeader(layout::Layout<SORB>::kTarget, block);
}
void BlockWriter::Write(const SQTRB& block) {
  AppendWithHeader(layout::Layout<SQTRB>::kTarget, block);
}
void BlockWriter::Write(const SCSRB& block) {
  AppendWithHeader(layout::Layout<SCSRB>::kTarget, block);
}
void BlockWriter::Write(const SWRM& block) {
  AppendWithHeader(layout::Layout<SWRM>::kTarget, block);
}
void BlockWriter::Write(const SWRB& block) {
  AppendWithHeader(layout::Layout<SWRB>::kTarget, block);
}
void BlockWriter::Write(const SNTM& block) {
  AppendWithHeader(layout::Layout<SNTM>::kTarget, block);
}
void BlockWriter::Write(const SNTRB& block) {
  AppendWithHeader(layout::Layout<SNTRB>::kTarget, block);
}
void BlockWriter::Write(const STPM& block) {
  AppendWithHeader(layout::Layout<STPM>::kTarget, block);
}
void BlockWriter::Write(const STPRB& block) {
  AppendWithHeader(layout::Layout<STPRB>::kTarget, block);
}
bool BlockWriter::Write(const SCLRB& block) {
  return AppendWithHeader(layout::Layout<SCLRB>::kTarget, block);
}
bool BlockWriter::Write(const SURB& block) {
  return AppendWithHeader(layout::Layout<SURB>::kTarget, block);
}
// Several unchanged-object codes share SARB, and UARB and URRB span code ranges, so these take the
// code from the caller.
void BlockWriter::Write(uint16_t code, const SARB& block) { AppendWithHeader(code, block); }
void BlockWriter::Write(uint16_t code, const UARB& block) { AppendWithHeader(code, block); }
bool BlockWriter::Write(uint16_t code, const URRB& block) { return AppendWithHeader(code, block); }
// ANARB and ANRRB each answer task, queue and user adds, one code per object kind.
void BlockWriter::Write(uint16_t code, const ANARB& block) { AppendWithHeader(code, block); }
bool BlockWriter::Write(uint16_t code, const ANRRB& block) { return AppendWithHeader(code, block); }

}  // namespace selvane::protocol
