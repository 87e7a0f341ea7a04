/*
 * Tests the rules on MH request headers and on the response headers that answer them. The cases
 * cover which field values make a request valid, which fields a response copies from its request,
 * and how a client tells the reply to its own message from a faulty one. A further check confirms
 * that each listed field limit holds the longest value the matching item type accepts. Table cases
 * start from a valid header built by RequestHeader and change one thing.
 */
#include "protocol/message_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "items/catalogue.h"
#include "items/day_masks.h"
#include "items/ipv4_address.h"
#include "items/password.h"
#include "items/scheduler_rights.h"
#include "protocol/protocol_format.h"
#include "protocol/protocol_texts.h"
#include "sample_blocks.h"

namespace selvane::protocol {
namespace {

using samples::RequestHeader;

TEST(MessageBlocksTest, HeaderValidityFollowsEveryRule) {
  struct Case {
    const char* name;
    std::function<void(MH&)> change;
    bool valid;
  };
  // The cases bracket each rule: the marker must be exactly the eight characters shown, the user
  // name at least 3 characters, the password hash exactly 32, the request kind 1 to 5 and the
  // target at most 32.
  const Case cases[] = {
      {"as a client builds it", [](MH&) {}, true},
      {"marker changed", [](MH& h) { h.marker = "$$$VN$$#"; }, false},
      {"marker cut", [](MH& h) { h.marker = "$$$VN$$"; }, false},
      {"sequence copy differs", [](MH& h) { h.sequence_copy = h.sequence + 1; }, false},
      {"user name of 3 characters", [](MH& h) { h.user_name = "Bob"; }, true},
      {"user name of 2 characters", [](MH& h) { h.user_name = "Al"; }, false},
      {"password hash of 31 characters", [](MH& h) { h.password_hash.pop_back(); }, false},
      {"password hash of 33 characters", [](MH& h) { h.password_hash += "0"; }, false},
      {"request kind 0", [](MH& h) { h.request_kind = 0; }, false},
      {"request kind 1", [](MH& h) { h.request_kind = 1; }, true},
      {"request kind 5", [](MH& h) { h.request_kind = 5; }, true},
      {"request kind 6", [](MH& h) { h.request_kind = 6; }, false},
      {"request target 32", [](MH& h) { h.request_target = 32; }, true},
      {"request target 33", [](MH& h) { h.request_target = 33; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kind 2 and target 1 are inside their ranges, so only the change under test decides validity.
    MH header = RequestHeader(41, 2, 1);
    c.change(header);
    EXPECT_EQ(IsValidMessageHeader(header), c.valid);
  }
}

TEST(MessageBlocksTest, ResponseHeaderEchoesTheRequest) {
  MH request = RequestHeader(-77, 4, 3);
  // Service date and time come from the arguments. Sequence, kind, target and the client's date
  // and time are copied from the request.
  const ResponseHeader header = ResponseHeaderFor(request, 20240610, 8150000);
  EXPECT_EQ(header.sequence, -77);
  EXPECT_EQ(header.sequence_copy, -77);
  EXPECT_EQ(header.marker, "$$$VN$$$");
  EXPECT_EQ(header.request_kind, 4);
  EXPECT_EQ(header.request_target, 3);
  EXPECT_EQ(header.service_date, 20240610);
  EXPECT_EQ(header.service_time, 8150000);
  EXPECT_EQ(header.client_date, request.client_date);
  EXPECT_EQ(header.client_time, request.client_time);
  EXPECT_EQ(header.status_code, 0);
  EXPECT_EQ(header.status_text, "");
}

TEST(MessageBlocksTest, ClientAcceptsOnlyTheReplyToItsOwnMessage) {
  struct Case {
    const char* name;
    int32_t sequence;
    int32_t sequence_copy;
    std::string_view fault;
  };
  // The copy mismatch is checked first, so 11 with copy 13 reports corruption rather than another
  // message. Only a consistent header whose sequence is not 12 counts as invalid, and a match
  // returns an empty fault.
  const Case cases[] = {
      {"its own message", 12, 12, ""},
      {"copy differs", 12, 13, text::kResponseHeaderCorrupt},
      {"another message", 11, 11, text::kResponseHeaderInvalid},
      {"copy differs and another message", 11, 13, text::kResponseHeaderCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseHeader header;
    header.sequence = c.sequence;
    header.sequence_copy = c.sequence_copy;
    EXPECT_EQ(ResponseHeaderFault(header, 12), c.fault);
  }
}

// The item's MaxLength is the longest text it accepts; it is cast so it can be compared with field
// sizes.
std::size_t Longest(const TOVNStringItem& item) { return static_cast<std::size_t>(item.MaxLength); }

// Every value an item accepts fits the block field that carries it.
TEST(MessageBlocksTest, FieldsHoldTheLongestValuesTheirItemsAccept) {
  // Masks and rights are texts derived from values, so their longest form is measured from the
  // text produced once they are set to top values.
  TOVNSchedulerRights rights;
  ASSERT_TRUE(rights.SetFromText("255,255,255,255"));
  TOVNTaskWeekMask week;
  ASSERT_TRUE(week.SetFromText("255"));
  TOVNTaskMonthMask month;
  ASSERT_TRUE(month.SetFromText("255,255,255,255"));
  struct Case {
    const char* name;
    std::size_t longest;
    std::size_t field;
  };
  const Case cases[] = {
      {"task title", Longest(TOVNTaskTitle()), format::task_texts::kTitle},
      {"task command", Longest(TOVNTaskCommand()), format::task_texts::kCommand},
      {"task parameters", Longest(TOVNTaskParams()), format::task_texts::kParameters},
      {"task trigger path", Longest(TOVNTaskTrigPath()), format::task_texts::kTriggerPath},
      {"week mask", week.ValueText().size(), format::task_texts::kWeekMask},
      {"month mask", month.ValueText().size(), format::task_texts::kMonthMask},
      {"submitting user", Longest(TOVNTaskSubUser()), format::task_texts::kSubmitUser},
      {"submitting address", Longest(TOVNIPV4Address().MaskText),
       format::task_texts::kSubmitAddress},
      {"run host", Longest(TOVNTaskRunHost()), format::task_texts::kRunHost},
      {"queue title", Longest(TOVNQueueTitle()), format::sqrb::kTitle},
      {"queue task folder", Longest(TOVNQueueTaskFolder()), format::sqrb::kTaskFolder},
      {"logon user name", Longest(TOVNUserName()), format::mh::kUserName.capacity},
      {"logon password hash", Longest(TOVNPasswordHash()), format::mh::kPasswordHash.capacity},
      {"logon reply user name", Longest(TOVNUserName()), format::lrb::kUserName.capacity},
      {"logon reply user title", Longest(TOVNUserTitle()), format::lrb::kUserTitle.capacity},
      {"logon reply rights", rights.RightsText().size(), format::lrb::kRightsText.capacity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A field exactly as long as the longest value is enough.
    EXPECT_LE(c.longest, c.field);
  }
  // The password hash must match its field length exactly, not merely fit, because validity
  // demands a hash of one fixed length.
  EXPECT_EQ(TOVNPasswordHash().MaxLength, static_cast<int32_t>(format::mh::kPasswordHashLength));
}

}  // namespace
}  // namespace selvane::protocol
