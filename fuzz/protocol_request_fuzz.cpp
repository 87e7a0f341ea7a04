// Fuzzes the service's reading of a request. The walk reads what the request handlers read: the
// message header, then block headers with their blocks up to the terminator; an update's value
// block is chosen by its item number, as the service chooses it by item.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol_fuzz_checks.h"

namespace selvane::protocol::fuzz {
namespace {

// Reads an update's value block of the kind `Values` and checks it.
template <typename Values>
bool ReadValues(BlockReader& reader) {
  Values values;
  if (!ReadChecked(reader, values)) return false;
  CheckRoundTrip(0, values);
  return true;
}

// Reads the block that `header` announces and checks it; false when the walk ends.
template <typename Block>
bool ReadAnnounced(BlockReader& reader, const NMB& header, Block& block) {
  if (!ReadChecked(reader, header, block)) return false;
  CheckRoundTrip(header.target, block);
  return true;
}

bool ReadUpdate(BlockReader& reader, const NMB& header) {
  URM update;
  if (!ReadAnnounced(reader, header, update)) return false;
  switch (static_cast<uint32_t>(update.item_number) % 3) {
    case 0:
      return ReadValues<URIV>(reader);
    case 1:
      return ReadValues<URBV>(reader);
    default:
      return ReadValues<URSV>(reader);
  }
}

bool ReadBody(BlockReader& reader, const NMB& header) {
  switch (header.kind) {
    case format::kind::kSynch: {
      SRM block;
      return ReadAnnounced(reader, header, block);
    }
    case format::kind::kUpdate:
      return ReadUpdate(reader, header);
    case format::kind::kAddNew:
      if (header.target == format::target::kAddTask) {
        ATRB block;
        return ReadAnnounced(reader, header, block);
      }
      if (header.target == format::target::kAddTaskWithControl) {
        ATCRB block;
        return ReadAnnounced(reader, header, block);
      }
      if (header.target == format::target::kAddUser) {
        AURB block;
        return ReadAnnounced(reader, header, block);
      }
      return header.target == format::target::kAddQueue && header.length == 0;
    default:
      return false;
  }
}

void WalkRequest(std::string_view plain) {
  BlockReader reader(plain);
  MH header;
  if (!ReadChecked(reader, header)) return;
  CheckRoundTrip(0, header);
  NMB block_header;
  while (ReadChecked(reader, block_header) && !block_header.IsTerminator() &&
         ReadBody(reader, block_header)) {
  }
}

}  // namespace
}  // namespace selvane::protocol::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  selvane::protocol::fuzz::CheckMessage(std::string_view(reinterpret_cast<const char*>(data), size),
                                        selvane::protocol::fuzz::WalkRequest);
  return 0;
}
