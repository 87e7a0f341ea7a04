/*
 * Checks a request's message header, builds the response header a service echoes back, and lets a
 * client judge the response header it receives.
 */
#include "protocol/message_blocks.h"

#include "protocol/protocol_texts.h"

namespace selvane::protocol {

bool IsValidMessageHeader(const MH& header) {
  // The size checks count bytes, not characters.
  return header.marker == format::kMarker && header.sequence_copy == header.sequence &&
         header.user_name.size() >= format::mh::kMinUserNameLength &&
         header.password_hash.size() == format::mh::kPasswordHashLength &&
         header.request_kind >= format::kind::kLogon &&
         header.request_kind <= format::kind::kPurge &&
         header.request_target <= format::mh::kMaxRequestTarget;
}

ResponseHeader ResponseHeaderFor(const MH& request, int32_t service_date, int32_t service_time) {
  ResponseHeader header;
  header.sequence = request.sequence;
  header.marker = request.marker;
  header.request_kind = request.request_kind;
  header.request_target = request.request_target;
  header.service_date = service_date;
  header.service_time = service_time;
  header.client_date = request.client_date;
  header.client_time = request.client_time;
  // Taken from request.sequence, not request.sequence_copy; status_code and status_text keep their
  // defaults of 0 and empty.
  header.sequence_copy = request.sequence;
  return header;
}

std::string_view ResponseHeaderFault(const ResponseHeader& header, int32_t sequence) {
  // Corruption is tested first: sequence 7 with copy 8, expected 7, is corrupt; 8 with copy 8,
  // expected 7, is invalid.
  if (header.sequence != header.sequence_copy) return text::kResponseHeaderCorrupt;
  if (header.sequence != sequence) return text::kResponseHeaderInvalid;
  return {};
}

}  // namespace selvane::protocol
