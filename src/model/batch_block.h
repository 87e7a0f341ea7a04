#pragma once
// The batch block: the text a launched task receives in "TaskBatchBlock", with which the batch
// task submission utility, run from inside the task, proves who may add tasks. It names the
// queue, the task, the submitting user and, in the place of a password hash, the run's token: a
// random secret the daemon accepts only while that run runs and only for adding tasks to its
// queue, so nothing the task starts learns a credential it could reuse. It is enciphered under
// a key of the run's own and written as base64. A user without the "Schedule Task" right gets the
// enciphered refusal text instead. Pure functions; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/blowfish_envelope.h"

namespace selvane {

class TOVNAccessRights;

inline constexpr std::string_view kBatchRefusalText = "*** Batch Submissions Not Allowed ***";
// ReadBatchBlock's reason when the block is the refusal text.
inline constexpr std::string_view kBatchNotAllowedText = "Batch Submissions Not Allowed";

// The variables a launched task receives: the block, and the key text it is enciphered under
// (a random key of the run's own; a block from a daemon that gives no key is enciphered under
// the store key).
inline constexpr std::string_view kBatchBlockVariable = "TaskBatchBlock";
inline constexpr std::string_view kBatchKeyVariable = "TaskBatchKey";
inline constexpr std::size_t kBatchKeyDigits = 32;

// The length of a run token: hexadecimal digits, as many as a password hash has.
inline constexpr std::size_t kRunTokenDigits = 32;

// The daemon's run-token key in the data folder: random, readable by its owner only.
inline constexpr std::string_view kRunKeyFileName = "SelvaneSchedSrv.RunKey";
inline constexpr std::string_view kRunKeyUnusableText = "Unable To Use Run Token Key File ";

// The daemon's run-token key into `key`, read from the data folder or, when it has none, made
// there. False, with a reason naming the file (kRunKeyUnusableText), when it can be neither
// read nor made, or holds too little to be a key.
bool RunTokenKey(const std::string& dataFolder, std::string& key, std::string& reason);

// The token of a cluster run: a keyed digest, under the daemon's run-token key, of the queue,
// the task and the number of the run's output file. A job followed after a restart proves
// itself with it again, and no token is ever stored; without the key it cannot be made.
std::string ClusterRunToken(std::string_view key, int32_t queueId, int32_t taskId,
                            int32_t outputRun);

// The plain block: queue id in 4 digits, task id in 8 digits, the user name blank-padded to 16
// (never cut) and the run token; the refusal text when the user is unknown or lacks the
// "Schedule Task" right.
std::string BatchBlockText(int32_t queueId, int32_t taskId, std::string_view user,
                           std::string_view runToken, const TOVNAccessRights& rights);
// The plain block, enciphered under `key` as base64 text.
std::string BuildBatchBlock(int32_t queueId, int32_t taskId, std::string_view user,
                            std::string_view runToken, const TOVNAccessRights& rights,
                            const BlowfishKey& key);

// What a batch block says. Intentionally copyable.
struct BatchBlock {
  int32_t queueId = 0;
  int32_t taskId = 0;
  std::string user;
  std::string passwordHash;  // the run token
};

// Deciphers and reads a batch block. False with a reason: kBatchNotAllowedText for the refusal
// text, or a text saying why the block cannot be read.
bool ReadBatchBlock(std::string_view text, const BlowfishKey& key, BatchBlock& block,
                    std::string& error);

}  // namespace selvane
