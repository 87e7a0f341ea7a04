#pragma once
// TZtStructuredFAT: the block allocation table, held in memory in full as one
// TZtStructuredFATBlock per FAT block (blocks 1, 258, 515, ...), each with a changed flag; only
// changed FAT blocks are written back. It allocates, extends and releases block chains, keeps
// the free-block list whose head is in the header, and tidies the table when the container
// closes. Every block number it is given is range-checked. Owned by TZtStructuredStorage; one
// user at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "store/structured_header.h"
#include "store/structured_stream.h"

namespace selvane {

// Number of blocks an object of `size` bytes owns: max(1, ((size - 1) div 1024) + 1).
int32_t BlocksForSize(int64_t size);

class TZtStructuredFAT;

// Reads `count` bytes from the start of `first_block` on (the run may continue into the blocks
// that follow it physically) into `out`.
using ZtBlockReader = std::function<void(int32_t first_block, uint8_t* out, std::size_t count)>;
// The first `size` bytes of the chain from `first_block`, read in runs of physically
// consecutive blocks; kResolveOffset when the chain is shorter.
std::vector<uint8_t> ReadChain(const TZtStructuredFAT& fat, int32_t first_block, int32_t size,
                               const ZtBlockReader& read);

class TZtStructuredFATBlock {
 public:
  static constexpr int32_t kEntries = 256;

  explicit TZtStructuredFATBlock(int32_t block_number) : block_number_(block_number) {}
  TZtStructuredFATBlock(const TZtStructuredFATBlock&) = delete;
  TZtStructuredFATBlock& operator=(const TZtStructuredFATBlock&) = delete;

  int32_t BlockNumber() const { return block_number_; }
  // Entry of the block (BlockNumber() + 1 + index). REQUIRES: 0 <= index < kEntries.
  int32_t Entry(int32_t index) const { return entries_.at(static_cast<std::size_t>(index)); }
  // Sets the changed flag only when the value differs.
  void SetEntry(int32_t index, int32_t value);
  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

  // From / to the 1024 bytes of the block.
  void Decode(std::span<const uint8_t> bytes);
  void Encode(std::span<uint8_t> bytes) const;

 private:
  int32_t block_number_;
  std::array<int32_t, kEntries> entries_{};
  bool changed_ = false;
};

class TZtStructuredFAT {
 public:
  // "*stream" and "*header" must outlive this object.
  TZtStructuredFAT(TZtStructuredStream* stream, TZtStructuredHeader* header)
      : stream_(stream), header_(header) {}
  TZtStructuredFAT(const TZtStructuredFAT&) = delete;
  TZtStructuredFAT& operator=(const TZtStructuredFAT&) = delete;

  // Reads the FAT blocks 1, 258, 515, ... that lie wholly inside the data.
  void Load();

  // Block number of the FAT block of `region`, and whether `block` is a FAT block position.
  static int64_t FatBlockOfRegion(int64_t region);
  static bool IsFatBlockPosition(int32_t block);

  int32_t RegionCount() const { return static_cast<int32_t>(blocks_.size()); }
  // The first block number past the last region.
  int32_t BlockLimit() const;
  // Whether `block` is a block of some region other than a FAT block (so it has an entry).
  bool IsDataBlock(int32_t block) const;
  // The entry of `block`; throws when `block` has none.
  int32_t Next(int32_t block) const;
  void SetNext(int32_t block, int32_t next);

  // Adds a FAT region: its 256 blocks go on the head of the free list, and the FAT block is
  // written at 1 + 257 * RegionCount().
  void AddRegion();
  // Takes the head of the free list (adding a region when it is empty) as a one-block chain,
  // and writes the changed FAT blocks.
  int32_t AllocateBlock();
  // Links `count` newly allocated blocks behind `last_block`, which must end its chain
  // (kNotLastInChain otherwise), one by one; returns the new last block.
  int32_t ExtendChain(int32_t last_block, int32_t count = 1);
  // Pushes the chain from `first_block` on onto the free list, in chain order.
  void ReleaseChain(int32_t first_block);
  void WriteChanged();

  // Tidying on close: drops trailing regions that are wholly free (never region 0), rebuilds
  // the free list in ascending order, shortens the data past its trailing free blocks and
  // writes the changed FAT blocks.
  void Tidy();

  // The first `size` bytes of the chain from `first_block`, read from the data (ReadChain).
  std::vector<uint8_t> ReadObject(int32_t first_block, int32_t size) const;

  // The largest number of blocks any chain can hold: a walk longer than this loops.
  int64_t ChainLimit() const { return static_cast<int64_t>(blocks_.size()) * 256; }

 private:
  TZtStructuredFATBlock& BlockOf(int32_t block, int32_t& index) const;
  int32_t TakeFreeBlock();

  TZtStructuredStream* stream_;
  TZtStructuredHeader* header_;
  std::vector<std::unique_ptr<TZtStructuredFATBlock>> blocks_;
};

}  // namespace selvane
