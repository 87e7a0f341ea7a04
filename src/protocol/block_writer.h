#pragma once
// BlockWriter appends blocks to a plain message body: the client builds requests with it, the
// service replies. Each block is laid out as protocol_format.h says: its fixed part zero-filled,
// then its fields; a block with a variable part gets its variable length from its texts.
// A block whose block header is implied (a reply with one fixed code, an add-task or add-user
// request) is written with that header; the others take their target or reply code, and value
// blocks follow a URM without a header.
//
// Blocks that are a block header alone are written as one: the terminator (kTerminator), an
// add-queue request NMB{4, 31, 0}, a purge acknowledgement NMB{5, 1005, 0}. A service whose
// response header changes after the blocks are written keeps the blocks in a writer of their
// own and sends the header's body followed by theirs.
//
// A text longer than its field is refused, never cut: the write returns false, Error() tells
// which block failed (protocol_texts.h), and the body is left as it was. Writes of blocks
// without texts cannot fail. A service that composes a free-form reason cuts it first (CutText,
// common/short_text.h). Intentionally copyable; not shared between threads.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/message_blocks.h"

namespace selvane::protocol {

class BlockWriter {
 public:
  BlockWriter() = default;

  // The plain message written so far.
  const std::string& Body() const { return body_; }
  // Why the last failed write failed; empty until one fails.
  std::string_view Error() const { return error_; }

  // Headers and the block header alone (the terminator is the block header kTerminator).
  [[nodiscard]] bool Write(const MH& header);
  [[nodiscard]] bool Write(const ResponseHeader& header);
  void Write(const NMB& header);

  // Requests. The update value block goes straight after its URM.
  void Write(uint16_t target, const SRM& block);
  void Write(const SORM& block);
  void Write(uint16_t target, const URM& block);
  void Write(const URIV& values);
  void Write(const URBV& values);
  [[nodiscard]] bool Write(const URSV& values);
  [[nodiscard]] bool Write(const URRV& values);
  // Block header (4, 30, 38), then the block and its ATVB.
  [[nodiscard]] bool Write(const ATRB& block);
  [[nodiscard]] bool Write(const ATCRB& block);
  [[nodiscard]] bool Write(const STCRB& block);
  // Block header (4, 32, 6), then the block and its AUVB.
  [[nodiscard]] bool Write(const AURB& block);

  // Replies, each after its block header: the ones with one reply code take it from the block,
  // the others from `code`.
  [[nodiscard]] bool Write(const LRB& block);
  [[nodiscard]] bool Write(const SQMRB& block);
  [[nodiscard]] bool Write(uint16_t code, const SQRB& block);
  [[nodiscard]] bool Write(const STRB& block);
  [[nodiscard]] bool Write(const SCLRB& block);
  [[nodiscard]] bool Write(const SORB& block);
  void Write(const SQTRB& block);
  void Write(const SCSRB& block);
  void Write(const STPM& block);
  void Write(const SWRM& block);
  void Write(const SWRB& block);
  void Write(const SNTM& block);
  void Write(const SNTRB& block);
  void Write(const STPRB& block);
  [[nodiscard]] bool Write(const SURB& block);
  void Write(uint16_t code, const SARB& block);
  void Write(uint16_t code, const UARB& block);
  [[nodiscard]] bool Write(uint16_t code, const URRB& block);
  void Write(uint16_t code, const ANARB& block);
  [[nodiscard]] bool Write(uint16_t code, const ANRRB& block);

 private:
  template <typename Block>
  bool Append(const Block& block);
  template <typename Block>
  bool AppendWithHeader(uint16_t target, const Block& block);

  std::string body_;
  std::string_view error_;
};

}  // namespace selvane::protocol
