// libFuzzer target: reads arbitrary bytes as the batch block a task hands to the submission
// tool. An even first byte gives the rest as the block's text (base64 of the enciphered block);
// an odd one enciphers the rest under the key first, so the plain layout is reached. A block
// that cannot be read is refused with a reason (a crash or a sanitizer report is a finding); a
// block that reads gives ids in their digits' range and a token of full length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/blowfish_envelope.h"
#include "fuzz_require.h"
#include "model/batch_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace selvane;
  using fuzz::Require;
  if (size == 0) return 0;
  static const BlowfishKey key("fuzzing key");
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = data[0] % 2 == 0 ? std::string(rest) : key.EncipherToBase64(rest);

  BatchBlock block;
  std::string error;
  if (!ReadBatchBlock(text, key, block, error)) {
    Require(!error.empty());
    return 0;
  }
  Require(block.queueId >= 0 && block.queueId <= 9999);
  Require(block.taskId >= 0 && block.taskId <= 99999999);
  Require(block.passwordHash.size() == kRunTokenDigits);
  return 0;
}
