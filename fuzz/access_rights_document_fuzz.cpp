// libFuzzer target: reads arbitrary bytes as the users and address masks' store document, with
// the edit list and level activation uses (see document_fuzz_checks.h for what must hold).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document_fuzz_checks.h"
#include "model/access_rights.h"
#include "model/edit_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using selvane::TOVNAccessRights;
  constexpr int32_t kEditLevel = 5;  // every row, as the application object reads it
  selvane::TOVNEditList directory;
  selvane::fuzz::CheckDocument(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [] { return std::make_unique<TOVNAccessRights>(); },
      [&](TOVNAccessRights& rights, std::istream& in) {
        directory.Reset();
        return rights.LoadFromStream(in, &directory, kEditLevel);
      },
      [&](TOVNAccessRights& rights, std::ostream& out) {
        return rights.SaveToStream(out, nullptr, kEditLevel);
      });
  return 0;
}
