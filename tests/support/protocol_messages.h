#pragma once
// Builds requests and reads replies the way a remote client does, for tests of the daemon's
// request handling. Use from one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/date_routines.h"
#include "crypto/md5_text.h"
#include "protocol/block_reader.h"
#include "protocol/block_writer.h"
#include "protocol/message_envelope.h"

namespace selvane::testing {

// A valid message header for `user` with the hash of `password`.
inline protocol::MH RequestHeader(const std::string& user, const std::string& password,
                                  uint16_t kind, uint16_t target, int32_t logonMode = 1) {
  protocol::MH header;
  header.sequence = header.sequence_copy = 4242;
  header.user_name = user;
  header.password_hash = Md5HexText(password);
  header.host_text = "LocalHost";
  header.computer_name = "tester";
  header.logon_mode = logonMode;
  header.client_date = 20240131;
  header.client_time = 12000000;
  header.request_kind = kind;
  header.request_target = target;
  return header;
}

// The wire form of a header followed by the terminator (what logon and purge requests carry).
inline std::string HeaderOnlyRequest(const protocol::MH& header) {
  protocol::BlockWriter writer;
  EXPECT_TRUE(writer.Write(header));
  writer.Write(protocol::kTerminator);
  return protocol::EncipherMessage(writer.Body());
}

// The enciphered add-new request of one Held task with priority 5 on `queueId`, as `user`.
inline std::string AddHeldTaskRequest(const std::string& user, const std::string& password,
                                      int32_t queueId, const std::string& title,
                                      const std::string& command) {
  protocol::BlockWriter writer;
  EXPECT_TRUE(writer.Write(RequestHeader(user, password, protocol::format::kind::kAddNew, 3)));
  protocol::ATRB task;
  task.queue_number = queueId;
  task.status = 2;  // Held
  task.priority = 5;
  task.texts.title = title;
  task.texts.command = command;
  task.texts.week_mask = "0";
  task.texts.month_mask = "0,0,0,0";
  EXPECT_TRUE(writer.Write(task));
  writer.Write(protocol::kTerminator);
  return protocol::EncipherMessage(writer.Body());
}

// A deciphered reply: its response header and a reader placed after it.
struct Reply {
  std::string plain;
  protocol::ResponseHeader header;
};

inline Reply ReadReply(const std::string& wire) {
  Reply reply;
  const DecipherResult result = protocol::DecipherMessage(wire);
  EXPECT_TRUE(result.ok) << result.error;
  reply.plain = result.plain;
  protocol::BlockReader reader(reply.plain);
  EXPECT_TRUE(reader.Read(reply.header)) << reader.Error();
  return reply;
}

// The enciphered synchronization request of every task of queue `queueId`.
inline std::string SynchTasksRequest(const std::string& user, const std::string& password,
                                     int32_t queueId) {
  protocol::BlockWriter synch;
  EXPECT_TRUE(synch.Write(RequestHeader(user, password, protocol::format::kind::kSynch, 1)));
  synch.Write(protocol::format::target::kSyncQueueTasks, protocol::SRM{queueId, 0});
  synch.Write(protocol::format::target::kSyncTask, protocol::SRM{0, 0});
  synch.Write(protocol::kTerminator);
  return protocol::EncipherMessage(synch.Body());
}

// The task blocks of a synchronization reply; a failure when the reply cannot be read.
inline std::vector<protocol::STRB> ReadTaskBlocks(const std::string& wire) {
  const Reply reply = ReadReply(wire);
  protocol::BlockReader reader(reply.plain);
  protocol::ResponseHeader header;
  protocol::NMB block;
  protocol::ReplyBlock answered;
  std::vector<protocol::STRB> tasks;
  bool read = reader.Read(header);
  while (read && reader.Read(block) && !block.IsTerminator()) {
    read = reader.ReadReplyBlock(block, answered);
    if (const auto* task = std::get_if<protocol::STRB>(&answered)) tasks.push_back(*task);
  }
  EXPECT_TRUE(read) << "unreadable synchronization reply";
  return tasks;
}

}  // namespace selvane::testing
