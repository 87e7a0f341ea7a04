// libFuzzer target: reads arbitrary bytes as the backup settings' store document, building its
// item directory as activation does (see document_fuzz_checks.h for what must hold).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document_fuzz_checks.h"
#include "model/backup_manager.h"
#include "model/edit_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using selvane::TOVNBackupManager;
  selvane::TOVNEditList directory;
  selvane::fuzz::CheckDocument(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [] { return std::make_unique<TOVNBackupManager>(); },
      [&](TOVNBackupManager& backup, std::istream& in) {
        directory.Reset();
        return backup.LoadFromStream(in, &directory);
      },
      [](TOVNBackupManager& backup, std::ostream& out) { return backup.SaveToStream(out); });
  return 0;
}
