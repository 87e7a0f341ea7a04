// libFuzzer target: loads arbitrary bytes as a structured-storage container and walks it. A
// malformed container must be refused with EZtStructuredStorage (any other exception, a crash
// or a sanitizer report is a finding). A container that loads is then changed through the
// interface, compacted, closed and loaded again: its content must survive each step unchanged.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/structured_storage.h"

namespace {

using selvane::EZtStructuredStorage;
using selvane::MemoryDataStream;
using selvane::TZtStructuredStorage;
using selvane::ZtOpenMode;

using Snapshot = std::map<std::string, std::string>;

void AddAttributes(TZtStructuredStorage& storage, const std::string& path, Snapshot& snapshot) {
  try {
    for (auto& [name, value] : storage.FileInfo(path)->Attributes()) {
      snapshot[path + "#" + name] = value;
    }
  } catch (const EZtStructuredStorage&) {
    snapshot[path + "#"] = "(malformed)";  // attribute files are only read on demand
  }
}

// Every file (with its content), folder and attribute in the container, walked without
// recursion.
Snapshot Take(TZtStructuredStorage& storage) {
  Snapshot snapshot;
  AddAttributes(storage, "/", snapshot);
  std::vector<std::string> pending = {"/"};
  while (!pending.empty()) {
    std::string folder = pending.back();
    pending.pop_back();
    std::string prefix = folder == "/" ? "/" : folder + "/";
    std::vector<std::string> names;
    storage.FileNames(folder, names);
    for (const auto& name : names) {
      snapshot[prefix + name] = storage.OpenFile(prefix + name, ZtOpenMode::kRead)->ReadAll();
      AddAttributes(storage, prefix + name, snapshot);
    }
    storage.FolderNames(folder, names);
    for (const auto& name : names) {
      snapshot[prefix + name + "/"] = "";
      AddAttributes(storage, prefix + name, snapshot);
      pending.push_back(prefix + name);
    }
  }
  return snapshot;
}

// Changes through the interface: a new file and folder, a grown and a shrunk file, an
// attribute, a file and a folder moved, and their deletion. Refusals that depend on the names in
// the input are expected.
void Change(TZtStructuredStorage& storage, const Snapshot& before, std::size_t seed) {
  auto attempt = [](auto action) {
    try {
      action();
    } catch (const EZtStructuredStorage&) {
    }
  };
  attempt([&] {
    auto file = storage.OpenFile("/~fz/new", ZtOpenMode::kCreate);
    file->Write(std::string(seed % 3000, 'n'));
  });
  attempt([&] { storage.CreateFolder("/~fz/d/e"); });
  for (const auto& item : before) {
    const std::string& path = item.first;  // (clang 14 cannot capture structured bindings)
    const std::string& content = item.second;
    if (path.back() == '/' || path.find('#') != std::string::npos) continue;
    attempt([&] {
      auto file = storage.OpenFile(path, ZtOpenMode::kReadWrite);
      file->SetSize(static_cast<int64_t>(content.size() / 2));
      file->Seek(0, selvane::ZtSeekOrigin::kEnd);
      file->Write(std::string(seed % 2048, 'g'));
    });
    attempt([&] { storage.FileInfo(path)->SetAttribute("fz", "1"); });
    attempt([&] { storage.Move(path, "/~fz/moved"); });
    attempt([&] { storage.Delete("/~fz/moved"); });
    break;
  }
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    if (it->first.back() == '/') {
      attempt([&] { storage.Move(it->first, "/~fz/d/f/"); });
      attempt([&] { storage.Delete("/~fz/d/f/"); });
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  MemoryDataStream stream(std::vector<uint8_t>(data, data + size));
  Snapshot changed;
  {
    TZtStructuredStorage storage;
    storage.IsStructuredStorage(stream);
    try {
      storage.Initialize(stream);
    } catch (const EZtStructuredStorage&) {
      return 0;  // refused: fine
    }
    Snapshot loaded = Take(storage);
    Change(storage, loaded, size);
    changed = Take(storage);
    storage.Compact();
    if (Take(storage) != changed) __builtin_trap();
    storage.Close();
  }
  TZtStructuredStorage again;
  again.Initialize(stream);  // what we wrote must load
  if (Take(again) != changed) __builtin_trap();
  return 0;
}
