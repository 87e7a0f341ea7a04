// libFuzzer target: reads arbitrary bytes as a queue's store document, its task list included
// (see document_fuzz_checks.h for what must hold).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document_fuzz_checks.h"
#include "items/catalogue.h"
#include "model/queue_details.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using selvane::TOVNQueueDetails;
  selvane::TOVNMaxTaskId taskCounter;
  selvane::fuzz::CheckDocument(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [&] { return std::make_unique<TOVNQueueDetails>(taskCounter); },
      [](TOVNQueueDetails& queue, std::istream& in) { return queue.LoadFromStream(in); },
      [](TOVNQueueDetails& queue, std::ostream& out) { return queue.SaveToStream(out); });
  return 0;
}
