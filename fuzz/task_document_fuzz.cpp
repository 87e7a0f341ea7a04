// libFuzzer target: reads arbitrary bytes as a task's store document (see
// document_fuzz_checks.h for what must hold).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document_fuzz_checks.h"
#include "model/task_details.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using selvane::TOVNTaskDetails;
  selvane::fuzz::CheckDocument(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [] { return std::make_unique<TOVNTaskDetails>(); },
      [](TOVNTaskDetails& task, std::istream& in) { return task.LoadFromStream(in); },
      [](TOVNTaskDetails& task, std::ostream& out) { return task.SaveToStream(out); });
  return 0;
}
