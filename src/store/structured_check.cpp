/*
 * Checks a loaded container by marking every block of every chain in one shared bitmap, so that a
 * block reached twice, a block outside the data regions, or a chain too short for its size raises
 * a storage error. The free list, root folder and attribute file are marked first. Folders are
 * then read through the FAT and their entries parsed, using a stack of node indices instead of
 * recursion. Each node keeps its parent's index so a path is built only when an error needs one.
 */
#include "store/structured_check.h"

#include <string>
#include <vector>

#include "store/structured_folder.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"

namespace selvane {

namespace fmt = zt_format;

namespace {

// A folder met during the walk; its path is built only for an error message.
struct FolderNode {
  int64_t parent;  // index of the parent node, -1 for the root
  std::string name;
  int32_t first_block;
  int32_t size;
};

// Climbs parent indices to the root, then joins the names in reverse: for nodes root, a (parent
// 0), b (parent 1), PathOf(2) gives "/a/b".
std::string PathOf(const std::vector<FolderNode>& nodes, int64_t index) {
  if (nodes[static_cast<std::size_t>(index)].parent < 0) return "/";
  std::vector<const std::string*> names;
  for (int64_t i = index; nodes[static_cast<std::size_t>(i)].parent >= 0;
       i = nodes[static_cast<std::size_t>(i)].parent) {
    names.push_back(&nodes[static_cast<std::size_t>(i)].name);
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + **it;
  return path;
}

class ChainMarker {
 public:
  explicit ChainMarker(const TZtStructuredFAT& fat)
      : fat_(fat), used_(static_cast<std::size_t>(fat.BlockLimit()), false) {}

  // Marks the chain from `first`; with `size` >= 0 it must hold BlocksForSize(size) blocks.
  void Mark(int32_t first, int64_t size) {
    int64_t count = 0;
    // A looping chain meets a block it already marked and is reported as crossed, so the walk
    // always ends.
    for (int32_t block = first;;) {
      if (!fat_.IsDataBlock(block)) ThrowStorageError(zt_errors::kBlockOutOfRange, {block, first});
      if (used_[static_cast<std::size_t>(block)]) {
        ThrowStorageError(zt_errors::kChainCrossed, {first, block});
      }
      used_[static_cast<std::size_t>(block)] = true;
      ++count;
      int32_t next = fat_.Next(block);
      if (next == fmt::kEndOfChain) break;
      block = next;
    }
    // Only too few blocks is an error; extra blocks past the size pass, and size -1 (the free
    // list) skips the check.
    if (size >= 0 && count < BlocksForSize(size)) {
      ThrowStorageError(zt_errors::kChainTooShort, {first, size});
    }
  }

 private:
  const TZtStructuredFAT& fat_;
  std::vector<bool> used_;
};

}  // namespace

void CheckContainer(const TZtStructuredFAT& fat, const TZtStructuredHeader& header) {
  if (header.FirstFatBlock() != fmt::kFirstFatBlock) {
    ThrowStorageError(zt_errors::kBadFirstFatBlock, {header.FirstFatBlock()});
  }
  if (header.RootSize() < fmt::kEmptyFolderSize) {
    ThrowStorageError(zt_errors::kSizeOutOfRange, {header.RootSize(), "/"});
  }
  if (header.AttributeSize() < 0) {
    ThrowStorageError(zt_errors::kSizeOutOfRange,
                      {header.AttributeSize(), "the storage attributes"});
  }
  ChainMarker marker(fat);
  if (header.FreeListHead() != fmt::kNoFreeBlock) marker.Mark(header.FreeListHead(), -1);
  marker.Mark(header.RootFirstBlock(), header.RootSize());
  marker.Mark(header.AttributeFirstBlock(), header.AttributeSize());

  std::vector<FolderNode> nodes;
  nodes.push_back({-1, "", header.RootFirstBlock(), header.RootSize()});
  std::vector<int64_t> pending = {0};
  auto is_block = [&fat](int32_t block) { return fat.IsDataBlock(block); };
  while (!pending.empty()) {
    int64_t index = pending.back();
    pending.pop_back();
    // Copied, since pushing children below may reallocate `nodes`.
    FolderNode node = nodes[static_cast<std::size_t>(index)];
    std::vector<uint8_t> bytes = fat.ReadObject(node.first_block, node.size);
    auto entries = ParseFolderEntries(
        bytes, [&] { return PathOf(nodes, index); }, is_block);
    for (auto& entry : entries) {
      marker.Mark(entry.first_block, entry.size);
      if (entry.IsFolder()) {
        nodes.push_back({index, std::move(entry.name), entry.first_block, entry.size});
        pending.push_back(static_cast<int64_t>(nodes.size()) - 1);
      }
    }
  }
}

}  // namespace selvane
