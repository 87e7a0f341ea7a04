// Writes the seed containers of the structured_storage_fuzzer corpus into the folder named by
// the first argument: a new container, a small tree with files, folders and attribute files,
// the same after deletions and closing, and compacted.

#include <cstdio>
#include <fstream>
#include <string>

#include "store/structured_storage.h"

namespace {

using selvane::MemoryDataStream;
using selvane::TZtStructuredStorage;
using selvane::ZtOpenMode;

void Save(const std::string& folder, const std::string& name, const MemoryDataStream& data) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.Bytes().data()),
            static_cast<std::streamsize>(data.Bytes().size()));
}

void Populate(TZtStructuredStorage& storage) {
  storage.OpenFile("/Queues/Q1.QDF", ZtOpenMode::kCreate)->Write("queue one");
  storage.OpenFile("/Tasks/T1.TDF", ZtOpenMode::kCreate)->Write(std::string(1100, 't'));
  storage.OpenFile("/SelvaneScheduler.QMD", ZtOpenMode::kCreate);
  storage.CreateFolder("/Archive/Old");
  storage.FileInfo("/Queues/Q1.QDF")->SetAttribute("owner", "ops");
  storage.FileInfo("/Archive/")->SetAttribute("kept", "yes");
  storage.FileInfo("/")->SetAttribute("store", "attributes");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  {
    MemoryDataStream data;
    TZtStructuredStorage storage;
    storage.Initialize(data);
    storage.Close();
    Save(folder, "seed-new", data);
  }
  MemoryDataStream data;
  TZtStructuredStorage storage;
  storage.Initialize(data);
  Populate(storage);
  Save(folder, "seed-tree", data);
  storage.Delete("/Tasks/T1.TDF");
  storage.Delete("/Queues/Q1.QDF");
  storage.Close();
  Save(folder, "seed-tidied", data);
  TZtStructuredStorage again;
  again.Initialize(data);
  again.Compact();
  again.Close();
  Save(folder, "seed-compacted", data);
  return 0;
}
