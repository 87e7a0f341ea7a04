// Fuzzes the remote client's parsing of a reply into its local model, and its reading of the
// settings file. One model lives across inputs, so replies also meet queues, tasks and users
// that earlier inputs left behind.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/ini_file.h"
#include "client/reply_parser.h"
#include "protocol/message_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace selvane;
  static ClientModel model;
  static ClientSession session;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The reply's own sequence number is expected, so the parsing goes past the header checks.
  uint32_t sequence = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i) {
    sequence |= static_cast<uint32_t>(data[i]) << (8 * i);
  }
  session.UserName = "fuzzer";
  TRequestResult result;
  int32_t newNumber = 0;
  ParseReplyStream(bytes, ReplyExpectation{sequence, size % 2 == 0}, session, model, result,
                   newNumber);
  const TOReadOnlyIniFile ini = TOReadOnlyIniFile::FromText(bytes);
  static_cast<void>(ini.ReadInteger("GENERAL", "DEFAULT_TCP_PORT", 0));
  return 0;
}
