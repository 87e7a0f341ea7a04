// libFuzzer target: reads arbitrary bytes as the queue manager's store document, building its
// item directory as activation does (see document_fuzz_checks.h for what must hold).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document_fuzz_checks.h"
#include "model/edit_items.h"
#include "model/logging_manager.h"
#include "model/queue_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using selvane::TOVNQueueManager;
  static selvane::TOVNLoggingManager log;  // no log folder: events go nowhere
  selvane::TOVNEditList directory;
  selvane::fuzz::CheckDocument(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [] { return std::make_unique<TOVNQueueManager>(log); },
      [&](TOVNQueueManager& manager, std::istream& in) {
        directory.Reset();
        return manager.LoadFromStream(in, &directory);
      },
      [](TOVNQueueManager& manager, std::ostream& out) { return manager.SaveToStream(out); });
  return 0;
}
