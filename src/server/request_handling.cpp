#include "server/request_handling.h"

#include <iostream>

#include "common/date_routines.h"
#include "common/short_text.h"
#include "common/text_routines.h"
#include "crypto/constant_time.h"
#include "crypto/md5_text.h"
#include "items/scheduler_rights.h"
#include "protocol/message_envelope.h"
#include "protocol/protocol_texts.h"
#include "server/request_events.h"

namespace selvane {
namespace {

namespace status = request_status;
namespace text = protocol::text;
using namespace request_events;

constexpr std::size_t kMessageHeaderSize = protocol::format::mh::kSize;
constexpr std::size_t kUserIdWidth = 16;
constexpr std::size_t kAddressWidth = 24;
constexpr std::string_view kDefaultContentType = "text/html";

// The built-in Monitor user.
constexpr int32_t kMonitorId = 999;
constexpr std::string_view kMonitorName = "Monitor";
constexpr std::string_view kMonitorTitle = "SelvaneScheduler Monitor";
constexpr std::string_view kNoRights = "0,0,0,0";

bool IsChangeKind(uint16_t kind) {
  return kind != protocol::format::kind::kLogon && kind != protocol::format::kind::kSynch;
}

// Compares a secret without stopping at the first difference. An empty secret matches nothing.
bool SameSecret(std::string_view secret, std::string_view offered) {
  return !secret.empty() && SameInConstantTime(secret, offered);
}

HttpAnswer PlainAnswer(std::string_view body) {
  return {404, std::string(kDefaultContentType), std::string(body)};
}

}  // namespace

std::string ClientAddressText(std::string_view peer) {
  constexpr std::string_view kMappedPrefix = "::ffff:";
  if (peer.size() > kMappedPrefix.size() &&
      UpperText(peer.substr(0, kMappedPrefix.size())) == UpperText(kMappedPrefix) &&
      peer.find(':', kMappedPrefix.size()) == std::string_view::npos) {
    return std::string(peer.substr(kMappedPrefix.size()));
  }
  return std::string(peer);
}

bool ActingUser::HasRight(std::string_view name) const {
  if (user_ == nullptr || !user_->UserRights.HasRight(name)) return false;
  return mask_ == nullptr || mask_->AddressRights.HasRight(name);
}

std::string ActingUser::RightsText() const {
  TOVNSchedulerRights rights;
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    const std::string name = rights.RightNameAt(slot);
    const TOVNAccessRightItem* own = user_ != nullptr ? user_->UserRights.RightAt(slot) : nullptr;
    const TOVNAccessRightItem* allowed =
        mask_ != nullptr ? mask_->AddressRights.RightAt(slot) : nullptr;
    rights.RightAt(slot)->Value = own != nullptr && own->Value &&
                                  (mask_ == nullptr || (allowed != nullptr && allowed->Value));
  }
  return rights.RightsText();
}

TRequestHandler::TRequestHandler(TOVNSelvaneScheduler& app, MonitorSettings monitor)
    : app_(app), monitor_settings_(std::move(monitor)) {
  monitor_.LoadUser(kMonitorId, 1, kNoRights, monitor_settings_.passwordHash, kMonitorTitle,
                    kMonitorName, false);
  // Checked in place of a user that does not exist, so that an unknown name costs the same
  // work as a known one; it never authenticates whatever hash it is given.
  decoy_.LoadUser(0, 1, kNoRights, Md5HexText(kMonitorTitle), kMonitorTitle, kMonitorName, false);
  suspended_log_.SetLogFolder(app_.DataFolder());
}

bool TRequestHandler::StartRequest(RequestState& state, const RequestStart& start,
                                   protocol::BlockReader& request, protocol::NMB& first) {
  state.SetStatus(start.failedStatus, start.failedText);
  LogEvent(state.log, start.trace);
  return request.Read(first) && first.IsTerminator() != start.withBlocks;
}

bool TRequestHandler::HandleChanges(RequestState& state, const RequestStart& start, uint16_t kind,
                                    std::string_view doneText, protocol::BlockReader& request,
                                    protocol::BlockWriter& reply,
                                    const std::function<bool(const protocol::NMB& block)>& step) {
  protocol::NMB block;
  if (!StartRequest(state, start, request, block)) return false;
  while (!block.IsTerminator()) {
    if (block.kind != kind || !step(block) || !request.Read(block)) return false;
  }
  reply.Write(protocol::kTerminator);
  state.SetStatus(request_status::kSuccess, doneText);
  return true;
}

void TRequestHandler::LogEvent(const TOVNLogContext& context, const EventEntry& event,
                               std::string_view rest) {
  // An event that cannot be written is lost; the request goes on.
  TOVNLoggingManager& log = app_.Running() ? app_.Log() : suspended_log_;
  log.WriteEvent(context, event, rest);
}

void TRequestHandler::LogUnauthenticated(const TOVNLogContext& context, std::string_view address,
                                         const EventEntry& event, std::string_view rest,
                                         bool summary) {
  std::vector<LogNotice> notices;
  const bool logged = unauthenticated_.Admit(address, notices, summary);
  for (const LogNotice& notice : notices) LogEvent(context, *notice.event, notice.text);
  if (logged) LogEvent(context, event, rest);
}

std::optional<HttpAnswer> TRequestHandler::ProcessPostedRequest(std::string_view body,
                                                                std::string_view peer,
                                                                std::string_view contentType) {
  std::optional<HttpAnswer> answer;
  ProcessPostedRequest(body, peer, contentType,
                       [&answer](std::optional<HttpAnswer> given) { answer = std::move(given); });
  CommitPending();
  return answer;
}

void TRequestHandler::ProcessPostedRequest(std::string_view body, std::string_view peer,
                                           std::string_view contentType, AnswerDone done) {
  const std::string peerAddress = ClientAddressText(peer);
  RequestState state;
  state.log.RemoteAddress = std::string(peerAddress.substr(0, kAddressWidth));
  state.log.Authenticated = false;
  if (body.size() < kMessageHeaderSize) {
    LogUnauthenticated(state.log, peerAddress, events::requests::kInvalidContent);
    return done(PlainAnswer("Invalid Message Content"));
  }
  const DecipherResult plain = protocol::DecipherMessage(body);
  if (!plain.ok) return done(std::nullopt);

  protocol::BlockReader request(plain.plain);
  if (!request.Read(state.header)) {
    if (request.Error() == text::kPartialMessageHeader) {
      LogUnauthenticated(state.log, peerAddress, events::requests::kPartialHeader);
      return done(PlainAnswer(text::kPartialMessageHeader));
    }
    LogUnauthenticated(state.log, peerAddress, events::requests::kInvalidHeader);
    return done(PlainAnswer(text::kInvalidMessageHeader));
  }
  state.log.UserId = state.header.user_name.substr(0, kUserIdWidth);
  const PackedDateTime now = NowPackedDateTime();
  state.response = protocol::ResponseHeaderFor(state.header, now.date, now.time);
  // A request that only reads sees stored changes only: the pending ones are saved first.
  if (!IsChangeKind(state.header.request_kind)) CommitPending();

  protocol::BlockWriter reply;
  try {
    if (Authenticate(state, peerAddress)) {
      state.log.UserId = state.user.User()->UserName.Value.str();
      state.log.Authenticated = true;
      if (!Dispatch(state, request, reply)) {
        LogRequestFailure(state);
      } else if (state.awaitingSave) {
        pending_.push_back(PendingChange{std::move(state), std::move(reply),
                                         std::string(contentType), std::move(done)});
        return;
      }
    } else if (state.logRefusal) {
      LogUnauthenticated(state.log, peerAddress,
                         events::requests::kRefused[state.header.request_kind - 1],
                         state.response.status_text + "\"");
    }
  } catch (const std::exception& e) {
    LogEvent(state.log, events::requests::kError, e.what());
    return done(std::nullopt);
  }
  done(EncipheredAnswer(state, reply, contentType));
}

void TRequestHandler::LogRequestFailure(const RequestState& state) {
  // Kinds 1 to 5: the header is valid.
  LogEvent(state.log, events::requests::kFailed[state.header.request_kind - 1],
           state.response.status_text + "\"");
}

std::optional<HttpAnswer> TRequestHandler::EncipheredAnswer(const RequestState& state,
                                                            const protocol::BlockWriter& reply,
                                                            std::string_view contentType) {
  protocol::BlockWriter answer;
  if (!answer.Write(state.response)) {
    LogEvent(state.log, events::requests::kError, answer.Error());
    return std::nullopt;
  }
  if (answered_) {
    answered_(
        state.header.request_kind, state.response.status_code, state.response.status_text,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - state.received).count());
  }
  return HttpAnswer{200, std::string(contentType),
                    protocol::EncipherMessage(answer.Body() + reply.Body())};
}

void TRequestHandler::CommitPending() {
  if (pending_.empty()) return;
  std::vector<PendingChange> group = std::move(pending_);
  pending_.clear();
  // One save for the whole group: each change is stored by it or by none.
  std::string cause;
  const bool saved = app_.TrySave(cause);
  if (!saved) {
    // Last first: each change was made on top of those before it.
    for (auto change = group.rbegin(); change != group.rend(); ++change) {
      change->state.undo.TakeBack();
    }
    // The failed save may have marked parts as written: the next one writes them again.
    app_.QueueManager().SetModified();
  }
  for (PendingChange& change : group) {
    if (saved) {
      ++saved_changes_;
      app_.Log().WriteHeld(change.state.held);
    } else {
      change.state.held.clear();
      RefuseUnsaved(change.state, change.reply, cause);
      LogRequestFailure(change.state);
    }
    change.done(EncipheredAnswer(change.state, change.reply, change.contentType));
  }
}

bool TRequestHandler::Authenticate(RequestState& state, std::string_view peerAddress) {
  if (!app_.Running()) {
    state.SetStatus(status::kSuspended, "Scheduler Is Suspended");
    return false;
  }
  if (state.header.logon_mode == logon_mode::kLocal) {
    state.SetStatus(status::kLocalLogin, "Local Login Not Allowed");
    return false;
  }
  // Failures are counted per account: a name that names none shares one count with the others.
  const std::string account = ThrottledAccount(state.header);
  std::vector<TLogonThrottle::Notice> notices;
  const bool lockedOut = throttle_.Refuses(account, peerAddress, notices);
  LogNotices(state, peerAddress, notices);
  if (lockedOut) {
    state.SetStatus(status::kValidationFailed, kLockedOutText);
    state.logRefusal = false;  // counted into the lockout's condensed event
    return false;
  }
  // With IP address security on, a request is allowed only from an address some mask matches,
  // and only the rights that mask also holds count. Checked before the credentials, so that a
  // refused address learns nothing about them.
  TOVNAccessRights& rights = app_.AccessRights();
  const TOVNAddressRights* mask = nullptr;
  if (rights.IPSecurity.Value) {
    mask = rights.MatchAddress(peerAddress);
    if (mask == nullptr) {
      state.SetStatus(status::kAddressRefused, "Client IP Address Not Allowed");
      return false;
    }
  }
  if (!CheckCredentials(state, mask)) {
    throttle_.Failed(account, peerAddress, notices);
    LogNotices(state, peerAddress, notices);
    return false;
  }
  throttle_.Succeeded(account, peerAddress);
  state.SetStatus(status::kSuccess, "User Authenticated");
  return true;
}

std::string TRequestHandler::ThrottledAccount(const protocol::MH& header) {
  if (header.logon_mode == logon_mode::kMonitor) {
    const bool monitor =
        monitor_settings_.enabled && UpperText(header.user_name) == UpperText(kMonitorName);
    return monitor ? std::string(kMonitorName) : header.user_name;
  }
  const TOVNUserRights* user = app_.AccessRights().UserByName(header.user_name);
  return user != nullptr ? user->UserName.Value.str() : header.user_name;
}

void TRequestHandler::LogNotices(const RequestState& state, std::string_view peerAddress,
                                 std::vector<TLogonThrottle::Notice>& notices) {
  for (const TLogonThrottle::Notice& notice : notices) {
    // The start of a lockout is always written: the table of locked pairs bounds how many there
    // can be in a lockout period, and a flood of other failures must not hide one.
    if (notice.event == &events::requests::kLockout) {
      LogEvent(state.log, *notice.event, notice.text);
    } else {
      LogUnauthenticated(state.log, peerAddress, *notice.event, notice.text, true);
    }
  }
  notices.clear();
}

bool TRequestHandler::CheckCredentials(RequestState& state, const TOVNAddressRights* mask) {
  const protocol::MH& header = state.header;
  TOVNUserRights* user = nullptr;
  TOVNAccessRights& rights = app_.AccessRights();
  if (header.logon_mode == logon_mode::kMonitor) {
    // The built-in user answers to its own name only.
    if (monitor_settings_.enabled && UpperText(header.user_name) == UpperText(kMonitorName)) {
      user = &monitor_;
    }
  } else {
    user = rights.UserByName(header.user_name);
  }
  // A name that names no user is answered as a known name with a wrong password, after the
  // same checks, so that neither the answer nor its timing tells which names exist.
  const bool unknown = user == nullptr;
  if (unknown) user = &decoy_;
  if (user->Deleted.Value || !user->PasswordHash.IsValidValue(header.password_hash)) {
    state.SetStatus(status::kValidationFailed, "Failed User Validation");
    return false;
  }
  if (header.logon_mode == logon_mode::kBatch) {
    // A running task proves itself with its run's token instead of a password: only while that
    // run runs, only for its submitting user and only to add tasks (to its queue, checked by
    // the add-new handler).
    state.SetStatus(status::kBatchFailed, "Failed Batch Authenticate");
    TOVNQueueManager& manager = app_.QueueManager();
    const TOVNQueueDetails* queue = manager.FindQueue(header.queue_number);
    if (header.request_kind != protocol::format::kind::kAddNew || queue == nullptr) return false;
    const std::string_view token = queue->RunToken(header.task_number);
    const TOVNTaskDetails* task = queue->FindTask(header.task_number);
    if (token.empty() || !SameSecret(token, header.password_hash) || task == nullptr ||
        UpperText(task->SubUser.Value.view()) != UpperText(user->UserName.Value.view())) {
      return false;
    }
  } else if (!user->PasswordMatches(header.password_hash) || unknown) {
    state.SetStatus(status::kValidationFailed, "Failed User Validation");
    return false;
  }
  if (unknown) return false;
  state.user = ActingUser(user, mask);
  return true;
}

void ChangeUndo::Keep(TOVNConfigData& item) {
  Add([&item, text = item.StoredText()] { item.ReadStoredText(text); });
}

void ChangeUndo::TakeBack() {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)();
  steps_.clear();
}

bool TRequestHandler::Dispatch(RequestState& state, protocol::BlockReader& request,
                               protocol::BlockWriter& reply) {
  switch (state.header.request_kind) {
    case protocol::format::kind::kLogon:
      return HandleLogon(state, request, reply);
    case protocol::format::kind::kSynch:
      return HandleSynch(state, request, reply);
    default:
      return DispatchChange(state, request, reply);
  }
}

bool TRequestHandler::DispatchChange(RequestState& state, protocol::BlockReader& request,
                                     protocol::BlockWriter& reply) {
  // A change is made only to a stored configuration: what an earlier failed save left
  // unstored (the runs of a scan) is saved first, or no change is taken. Changes still
  // pending are saved together with this one.
  std::string cause;
  if (pending_.empty() && !app_.TrySave(cause)) return RefuseUnsaved(state, reply, cause);
  // Ids of a change that is taken back were never acknowledged; they are given out again.
  TOVNQueueManager& manager = app_.QueueManager();
  state.undo.Keep(manager.MaxQueueId);
  state.undo.Keep(manager.MaxTaskId);
  state.undo.Keep(app_.AccessRights().MaxUserId);
  bool done = false;
  switch (state.header.request_kind) {
    case protocol::format::kind::kUpdate:
      done = HandleUpdate(state, request, reply);
      break;
    case protocol::format::kind::kAddNew:
      done = HandleAddNew(state, request, reply);
      break;
    default:
      done = HandlePurge(state, request, reply);
      break;
  }
  if (!done) {
    state.undo.TakeBack();
    state.held.clear();
    return false;
  }
  // Answered once CommitPending has stored it.
  state.awaitingSave = true;
  return true;
}

bool TRequestHandler::RefuseUnsaved(RequestState& state, protocol::BlockWriter& reply,
                                    const std::string& cause) {
  // Nothing of the reply built so far is true any more.
  reply = protocol::BlockWriter();
  reply.Write(protocol::kTerminator);
  static constexpr int32_t kFailedStatus[] = {0, 0, status::kUpdateFailed, status::kAddNewFailed,
                                              status::kPurgeFailed};
  state.SetStatus(kFailedStatus[state.header.request_kind - 1], kChangeNotSavedText);
  std::cerr << "SelvaneSchedSrv: " << kChangeNotSavedText << " - " << cause << std::endl;
  LogEvent(state.log, events::requests::kChangeNotSaved,
           std::string(kChangeNotSavedText) + " - " + cause);
  return false;
}

bool TRequestHandler::HandleLogon(RequestState& state, protocol::BlockReader& request,
                                  protocol::BlockWriter& reply) {
  state.SetStatus(status::kLogonFailed, "Invalid Logon Request");
  LogEvent(state.log, events::requests::kLogonRequest);
  protocol::NMB next;
  if (!request.Read(next) || !next.IsTerminator()) return false;
  const TOVNUserRights& user = *state.user.User();
  protocol::LRB logon;
  logon.user_number = user.UserId.Value;
  logon.force_new_password = user.ForceNewPassword.Value;
  logon.user_name = user.UserName.Value.str();
  logon.user_title = user.UserTitle.Value.str();
  logon.rights_text = state.user.RightsText();
  logon.rights_version = app_.AccessRights().Version.Value;
  if (!reply.Write(logon)) return false;
  reply.Write(protocol::kTerminator);
  LogEvent(state.log, events::requests::kLoggedOn);
  state.SetStatus(status::kSuccess, "Successful Login");
  return true;
}

}  // namespace selvane
