#pragma once
// BlockReader walks the blocks of a deciphered message body (message_envelope.h): the service
// reads requests with it, the client replies. Each Read takes exactly one block at the reader's
// position, after checking it against the layout of protocol_format.h:
// - a block announced by a block header needs that header's length to be its fixed size;
// - its fixed part must be there whole, and each of its texts no longer than its field;
// - a variable part must be declared 0 to 2,048 bytes long, be there whole, and be filled
//   exactly by its texts, each no longer than its place allows.
// On success the block is stored and the reader moves past it. On failure nothing is stored,
// the reader stays where it was and Error() holds the failure's text (protocol_texts.h): the
// messages a client shows, and the texts a service answers an unreadable header with.
// Nothing is ever read outside the body.
// Intentionally copyable: a copy reads on from the same position independently. Not shared
// between threads.

#include <cstddef>
#include <string_view>

#include "protocol/message_blocks.h"

namespace selvane::protocol {

class BlockReader {
 public:
  // "plain" must outlive the reader.
  explicit BlockReader(std::string_view plain) : plain_(plain) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return plain_.size() - position_; }
  // Why the last failed read failed; empty until one fails.
  std::string_view Error() const { return error_; }

  // A message header that also passes IsValidMessageHeader; text::kPartialMessageHeader when
  // fewer than 157 bytes remain, text::kInvalidMessageHeader when it is not valid.
  [[nodiscard]] bool Read(MH& header);
  // A response header; text::kInvalidResponseHeader when the whole body is shorter than one.
  // The client then checks it with ResponseHeaderFault.
  [[nodiscard]] bool Read(ResponseHeader& header);
  // The next block header.
  [[nodiscard]] bool Read(NMB& header);

  // Requests (service side). The update value block comes straight after its URM; a URRV is
  // read as the URSV it is laid out as.
  [[nodiscard]] bool Read(const NMB& header, SRM& block);
  [[nodiscard]] bool Read(const NMB& header, SORM& block);
  [[nodiscard]] bool Read(const NMB& header, URM& block);
  [[nodiscard]] bool Read(URIV& values);
  [[nodiscard]] bool Read(URBV& values);
  [[nodiscard]] bool Read(URSV& values);
  [[nodiscard]] bool Read(const NMB& header, ATRB& block);
  [[nodiscard]] bool Read(const NMB& header, ATCRB& block);
  [[nodiscard]] bool Read(const NMB& header, STCRB& block);
  [[nodiscard]] bool Read(const NMB& header, AURB& block);

  // Replies (client side). The logon reply also needs its header to be (1, 1, 73):
  // text::kPrematureEndOfData for another kind, text::kInvalidLRB for another code.
  [[nodiscard]] bool Read(const NMB& header, LRB& block);
  [[nodiscard]] bool Read(const NMB& header, SQMRB& block);
  [[nodiscard]] bool Read(const NMB& header, SQRB& block);
  [[nodiscard]] bool Read(const NMB& header, STRB& block);
  [[nodiscard]] bool Read(const NMB& header, SCLRB& block);
  [[nodiscard]] bool Read(const NMB& header, SURB& block);
  [[nodiscard]] bool Read(const NMB& header, SARB& block);
  [[nodiscard]] bool Read(const NMB& header, SORB& block);
  [[nodiscard]] bool Read(const NMB& header, SQTRB& block);
  [[nodiscard]] bool Read(const NMB& header, SCSRB& block);
  [[nodiscard]] bool Read(const NMB& header, STPM& block);
  [[nodiscard]] bool Read(const NMB& header, SWRM& block);
  [[nodiscard]] bool Read(const NMB& header, SWRB& block);
  [[nodiscard]] bool Read(const NMB& header, SNTM& block);
  [[nodiscard]] bool Read(const NMB& header, SNTRB& block);
  [[nodiscard]] bool Read(const NMB& header, STPRB& block);
  [[nodiscard]] bool Read(const NMB& header, UARB& block);
  [[nodiscard]] bool Read(const NMB& header, URRB& block);
  [[nodiscard]] bool Read(const NMB& header, ANARB& block);
  [[nodiscard]] bool Read(const NMB& header, ANRRB& block);

  // The reply block that the header's reply code announces, whatever the header's kind (the
  // client checks kinds against its request). The purge acknowledgement 1005 has no block
  // (std::monostate; text::kInvalidNMBLenForPurgeDone when its length is not 0); a code that
  // announces nothing known fails with text::kInvalidNMBRequestTarget.
  [[nodiscard]] bool ReadReplyBlock(const NMB& header, ReplyBlock& block);

 private:
  template <typename Block>
  bool ReadFixed(Block& block);
  template <typename Block>
  bool ReadAnnounced(const NMB& header, Block& block);
  template <typename Block>
  bool ReadAlternative(const NMB& header, ReplyBlock& block);
  bool Fail(std::string_view error);

  std::string_view plain_;
  std::size_t position_ = 0;
  std::string_view error_;
};

}  // namespace selvane::protocol
