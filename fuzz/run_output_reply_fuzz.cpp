// Fuzzes the remote client's reading of a run output reply: a valid response header to an
// output synchronization, then the input as its blocks. The first bytes choose the window that
// was asked for, so the checks of queue, task and offset meet both matching and other values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/reply_parser.h"
#include "protocol/block_writer.h"
#include "protocol/message_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace selvane;
  namespace f = protocol::format;
  static ClientModel model;
  static ClientSession session;
  if (size < 3) return 0;
  constexpr int32_t kSequence = 7;
  protocol::ResponseHeader header;
  header.sequence = header.sequence_copy = kSequence;
  header.request_kind = f::kind::kSynch;
  header.request_target = f::header_target::kSynch;
  header.status_code = f::response::kStatusOK;
  header.status_text = "Synchronize Successful";
  protocol::BlockWriter writer;
  if (!writer.Write(header)) std::abort();
  model.RunOutput = ClientRunOutput{};
  model.RunOutput.QueueId = data[0] % 4;
  model.RunOutput.TaskId = data[1] % 4;
  model.RunOutput.Offset = (data[2] % 2) * static_cast<int32_t>(f::kOutputPerBlock);
  const std::string plain =
      writer.Body() + std::string(reinterpret_cast<const char*>(data + 3), size - 3);
  TRequestResult result;
  int32_t newNumber = 0;
  ParseReplyStream(plain, ReplyExpectation{kSequence, false}, session, model, result, newNumber);
  // Whatever came, the window holds no more than one reply may carry.
  if (model.RunOutput.Data.size() > f::kOutputPerReply) std::abort();
  return 0;
}
