#pragma once
// ParseReplyStream: reads a deciphered reply of the service and applies it to the session and
// the local model. Every check has its own message (client_texts.h and the block reader's
// texts); a failure the client detects gives result code 999 with that message, a status other
// than 200 keeps the service's code and text. A failed synchronization leaves the model
// updated up to the block that failed. Pure apart from its arguments; one thread.

#include <cstdint>
#include <string_view>

#include "client/client_model.h"
#include "client/client_session.h"

namespace selvane {

// What the caller knows of the request that the reply answers.
struct ReplyExpectation {
  // The sequence number the request was sent with.
  uint32_t Sequence = 0;
  // A synchronization reply may hold no block at all. Only a command-file list may be empty
  // (a task folder without command files); every other synchronization answers something.
  bool EmptySynchAllowed = false;
};

// True when the reply was read whole and applied; `result` then holds 200 and the service's
// text, or for update and add replies the outcome their block tells (code 0 and "Update
// Successful" or "Add New Successful" when applied; the item number or the refusal's number
// and the service's reason when not). `newNumber` receives the number the service gave to an
// added task, queue or user, and is left alone otherwise.
bool ParseReplyStream(std::string_view plain, const ReplyExpectation& expectation,
                      ClientSession& session, ClientModel& model, TRequestResult& result,
                      int32_t& newNumber);

}  // namespace selvane
