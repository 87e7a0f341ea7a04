#pragma once
// Whole-stream reads and writes inside a container, and a walk over every folder and stream of
// one.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/structured_file.h"
#include "store/structured_storage.h"

namespace selvane::testing {

// The bytes of the stream at `path`.
inline std::string Content(IZtStructuredStorage& storage, const std::string& path) {
  return storage.OpenFile(path, ZtOpenMode::kRead)->ReadAll();
}

// Creates (or empties) the stream at `path` and writes `bytes` into it.
inline void WriteWhole(IZtStructuredStorage& storage, const std::string& path,
                       const std::string& bytes) {
  auto file = storage.OpenFile(path, ZtOpenMode::kCreate);
  file->Write(bytes);
  file->SetSize(static_cast<int64_t>(bytes.size()));
}

// Visits every folder below the root, depth first: in each folder, `stream` with the path of
// each of its streams, then `folder` with the path of each of its folders. The root itself is
// not visited. What the storage raises on the way propagates.
inline void WalkContainer(IZtStructuredStorage& storage,
                          const std::function<void(const std::string&)>& stream,
                          const std::function<void(const std::string&)>& folder) {
  std::vector<std::string> pending = {"/"};
  while (!pending.empty()) {
    const std::string current = pending.back();
    pending.pop_back();
    const std::string prefix = current == "/" ? "/" : current + "/";
    std::vector<std::string> names;
    storage.FileNames(current, names);
    for (const auto& name : names) stream(prefix + name);
    storage.FolderNames(current, names);
    for (const auto& name : names) {
      folder(prefix + name);
      pending.push_back(prefix + name);
    }
  }
}

}  // namespace selvane::testing
