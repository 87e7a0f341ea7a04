// Fuzzes a client's reading of a reply. The walk reads the response header, then every block
// header with the block its reply code announces, up to the terminator.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "protocol_fuzz_checks.h"

namespace selvane::protocol::fuzz {
namespace {

void CheckReplyBlock(uint16_t code, const ReplyBlock& block) {
  std::visit(
      [code](const auto& read) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(read)>, std::monostate>) {
          CheckRoundTrip(code, read);
        }
      },
      block);
}

void WalkReply(std::string_view plain) {
  BlockReader reader(plain);
  ResponseHeader header;
  if (!ReadChecked(reader, header)) return;
  CheckRoundTrip(0, header);
  static_cast<void>(ResponseHeaderFault(header, header.sequence));
  NMB block_header;
  while (ReadChecked(reader, block_header) && !block_header.IsTerminator()) {
    const std::size_t before = reader.Position();
    ReplyBlock block;
    if (!reader.ReadReplyBlock(block_header, block)) {
      Require(reader.Position() == before);
      return;
    }
    CheckReplyBlock(block_header.target, block);
  }
}

}  // namespace
}  // namespace selvane::protocol::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  selvane::protocol::fuzz::CheckMessage(std::string_view(reinterpret_cast<const char*>(data), size),
                                        selvane::protocol::fuzz::WalkReply);
  return 0;
}
