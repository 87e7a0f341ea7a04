#pragma once
// Checks shared by the protocol fuzz targets. Each one aborts, which libFuzzer reports as a
// crash, when the readers, the writers and the envelope disagree about an input:
// - a read that fails must leave the reader where it was;
// - a block that reads must write again, read back equal, and write again to the same bytes;
// - a wire form that deciphers must be exactly what enciphering its plain message gives, and
//   any plain message must come back unchanged through the envelope.

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "fuzz_require.h"
#include "protocol/block_reader.h"
#include "protocol/block_writer.h"
#include "protocol/message_blocks.h"
#include "protocol/message_envelope.h"

namespace selvane::protocol::fuzz {

using selvane::fuzz::Require;

// reader.Read(args...), checking that a failure moves nothing.
template <typename... Args>
bool ReadChecked(BlockReader& reader, Args&... args) {
  const std::size_t before = reader.Position();
  const bool read = reader.Read(args...);
  Require(read ? reader.Position() > before : reader.Position() == before);
  return read;
}

// Writes a block, with a block header carrying `target` when the block has one; true when the
// write succeeded.
template <typename Block>
bool WriteBlock(BlockWriter& writer, uint16_t target, const Block& block) {
  if constexpr (requires { writer.Write(target, block); }) {
    if constexpr (std::is_void_v<decltype(writer.Write(target, block))>) {
      writer.Write(target, block);
      return true;
    } else {
      return writer.Write(target, block);
    }
  } else if constexpr (std::is_void_v<decltype(writer.Write(block))>) {
    writer.Write(block);
    return true;
  } else {
    return writer.Write(block);
  }
}

// Reads a block written by WriteBlock.
template <typename Block>
bool ReadBlock(BlockReader& reader, uint16_t target, Block& block) {
  if constexpr (requires { reader.Read(block); }) {
    return reader.Read(block);
  } else {
    NMB header;
    return reader.Read(header) && header.target == target && reader.Read(header, block);
  }
}

template <typename Block>
void CheckRoundTrip(uint16_t target, const Block& block) {
  BlockWriter writer;
  Require(WriteBlock(writer, target, block));
  BlockReader reader(writer.Body());
  Block again;
  Require(ReadBlock(reader, target, again) && reader.Remaining() == 0 && again == block);
  BlockWriter rewriter;
  Require(WriteBlock(rewriter, target, again) && rewriter.Body() == writer.Body());
}

// Takes `input` as a wire form (deciphered, then walked) and as a plain message (walked
// directly, since random cipher text almost never deciphers into blocks), and checks the
// envelope both ways.
inline void CheckMessage(std::string_view input, void (*walk)(std::string_view plain)) {
  const DecipherResult deciphered = DecipherMessage(input);
  if (deciphered.ok) {
    Require(EncipherMessage(deciphered.plain) == input);
    walk(deciphered.plain);
  }
  if (input.size() >= format::kSeedSize) {
    const DecipherResult back = DecipherMessage(EncipherMessage(input));
    Require(back.ok && back.plain == input);
  }
  walk(input);
}

}  // namespace selvane::protocol::fuzz
