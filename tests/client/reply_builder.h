#pragma once
// Builds the replies of a service for the client's tests, the way the service writes them:
// a response header, the blocks, the terminator. Use from one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/block_writer.h"
#include "protocol/message_envelope.h"

namespace selvane::testing {

class ReplyBuilder {
 public:
  ReplyBuilder(int32_t sequence, uint16_t kind, int32_t status = 200,
               std::string statusText = "Operation Successful") {
    header_.sequence = header_.sequence_copy = sequence;
    header_.request_kind = kind;
    header_.status_code = status;
    header_.status_text = std::move(statusText);
  }

  protocol::ResponseHeader& Header() { return header_; }
  protocol::BlockWriter& Blocks() { return blocks_; }

  // The plain reply: the header, the blocks written so far and, when asked, the terminator.
  std::string Plain(bool terminator = true) const {
    protocol::BlockWriter writer;
    EXPECT_TRUE(writer.Write(header_));
    std::string plain = writer.Body() + blocks_.Body();
    if (terminator) {
      protocol::BlockWriter end;
      end.Write(protocol::kTerminator);
      plain += end.Body();
    }
    return plain;
  }
  std::string Wire() const { return protocol::EncipherMessage(Plain()); }

 private:
  protocol::ResponseHeader header_;
  protocol::BlockWriter blocks_;
};

}  // namespace selvane::testing
