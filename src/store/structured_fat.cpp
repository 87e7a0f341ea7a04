/*
 * Implements the in-memory block allocation table. Each region is one FAT block followed by 256
 * data blocks, and that FAT block holds their next-block entries; BlockOf maps a data block number
 * to its FAT block and entry index. Allocation takes blocks from the free list whose head lives in
 * the header, and adds a region when that list is empty. ExtendChain, ReleaseChain and Tidy edit
 * entries in memory and then call WriteChanged, which writes back only FAT blocks whose changed
 * flag is set. ReadChain follows a chain and reads each run of physically consecutive blocks in
 * one call.
 */
#include "store/structured_fat.h"

#include <algorithm>
#include <limits>

#include "store/le_bytes.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"

namespace selvane {

namespace fmt = zt_format;

// Ceiling division with a one-block floor: 0 gives 1, 1024 gives 1, 1025 gives 2, so an empty
// object still keeps its first block.
int32_t BlocksForSize(int64_t size) {
  return size <= 0 ? 1 : static_cast<int32_t>((size - 1) / fmt::kBlockSize + 1);
}

std::vector<uint8_t> ReadChain(const TZtStructuredFAT& fat, int32_t first_block, int32_t size,
                               const ZtBlockReader& read) {
  // A negative size reads nothing; the vector is sized up front and filled run by run.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
  std::size_t done = 0;
  int32_t block = first_block;
  while (done < bytes.size()) {
    // Running off the chain before `size` bytes are read means the chain is shorter than the size
    // claims; the error reports how many bytes were already read.
    if (block == fmt::kEndOfChain) {
      ThrowStorageError(zt_errors::kResolveOffset, {static_cast<int64_t>(done), first_block});
    }
    int32_t run_first = block;
    // Each run starts with one block, capped at the bytes still needed, so the last block of the
    // object is read only in part.
    std::size_t run = std::min<std::size_t>(bytes.size() - done, fmt::kBlockSize);
    int32_t next = fat.Next(block);
    // The run grows while the chain successor is the next block number: chain 5→6→7→9 read in full
    // gives one read of blocks 5 to 7, then one of block 9.
    while (done + run < bytes.size() && next == block + 1) {
      block = next;
      run += std::min<std::size_t>(bytes.size() - done - run, fmt::kBlockSize);
      next = fat.Next(block);
    }
    read(run_first, bytes.data() + done, run);
    done += run;
    // `next` is the successor of the run's last block, so the outer loop resumes there.
    block = next;
  }
  return bytes;
}

// Comparing first keeps FAT blocks whose values did not change out of WriteChanged; at() throws
// for an index outside 0..255.
void TZtStructuredFATBlock::SetEntry(int32_t index, int32_t value) {
  int32_t& entry = entries_.at(static_cast<std::size_t>(index));
  if (entry != value) {
    entry = value;
    changed_ = true;
  }
}

// Entry i is the little-endian 32-bit value at offset i * kFatEntrySize.
void TZtStructuredFATBlock::Decode(std::span<const uint8_t> bytes) {
  for (int32_t i = 0; i < kEntries; ++i) {
    entries_[static_cast<std::size_t>(i)] =
        LeReader::GetI32(bytes, static_cast<std::size_t>(i) * fmt::kFatEntrySize);
  }
}

void TZtStructuredFATBlock::Encode(std::span<uint8_t> bytes) const {
  for (int32_t i = 0; i < kEntries; ++i) {
    LeWriter::SetI32(bytes, static_cast<std::size_t>(i) * fmt::kFatEntrySize,
                     entries_[static_cast<std::size_t>(i)]);
  }
}

// FAT blocks lie kRegionBlocks apart from block 1: region 0 at 1, region 1 at 258, region 2 at
// 515; int64 keeps the product from overflowing.
int64_t TZtStructuredFAT::FatBlockOfRegion(int64_t region) {
  return fmt::kFirstFatBlock + fmt::kRegionBlocks * region;
}

// Block 258 qualifies because (258 - 1) % 257 == 0; block 0 is excluded by the first test.
bool TZtStructuredFAT::IsFatBlockPosition(int32_t block) {
  return block >= fmt::kFirstFatBlock && (block - fmt::kFirstFatBlock) % fmt::kRegionBlocks == 0;
}

int32_t TZtStructuredFAT::BlockLimit() const {
  return static_cast<int32_t>(FatBlockOfRegion(RegionCount()));
}

// Blocks 1 and below are excluded, as are blocks at or past the last region and every FAT block
// position; with one region the data blocks are 2 to 257.
bool TZtStructuredFAT::IsDataBlock(int32_t block) const {
  return block > fmt::kFirstFatBlock && block < BlockLimit() && !IsFatBlockPosition(block);
}

// `index` is the block's place among its region's 256 entries: block 260 gives relative 259,
// region 1, index 259 % 257 - 1 = 1.
TZtStructuredFATBlock& TZtStructuredFAT::BlockOf(int32_t block, int32_t& index) const {
  if (!IsDataBlock(block)) ThrowStorageError(zt_errors::kFatBlockOutOfRange, {block});
  int32_t relative = block - fmt::kFirstFatBlock;
  index = relative % fmt::kRegionBlocks - 1;
  return *blocks_[static_cast<std::size_t>(relative / fmt::kRegionBlocks)];
}

int32_t TZtStructuredFAT::Next(int32_t block) const {
  int32_t index;
  return BlockOf(block, index).Entry(index);
}

void TZtStructuredFAT::SetNext(int32_t block, int32_t next) {
  int32_t index;
  BlockOf(block, index).SetEntry(index, next);
}

// Rebuilds the table from the stream; only FAT block positions below stream_->WholeBlocks() are
// read.
void TZtStructuredFAT::Load() {
  blocks_.clear();
  int32_t whole = stream_->WholeBlocks();
  std::array<uint8_t, fmt::kBlockSize> bytes{};
  // Regions are contiguous: the loop stops at the first region whose FAT block is not in the data.
  for (int64_t region = 0;; ++region) {
    int64_t position = FatBlockOfRegion(region);
    // A region needs room for its 256 blocks below the largest block number.
    if (position >= whole || position > std::numeric_limits<int32_t>::max() - fmt::kRegionBlocks) {
      break;
    }
    auto block = std::make_unique<TZtStructuredFATBlock>(static_cast<int32_t>(position));
    stream_->Read(block->BlockNumber(), 0, bytes.data(), bytes.size());
    block->Decode(bytes);
    blocks_.push_back(std::move(block));
  }
}

// The 256 new entries are chained in ascending order, and the last one points at the old free-list
// head, so the new blocks are handed out in ascending order before older free blocks.
void TZtStructuredFAT::AddRegion() {
  int64_t position = FatBlockOfRegion(RegionCount());
  // Refuses a region whose blocks would run past the int32 block-number range.
  if (position > std::numeric_limits<int32_t>::max() - fmt::kRegionBlocks) {
    ThrowStorageError(zt_errors::kAllocateInternal);
  }
  int32_t fat_block = static_cast<int32_t>(position);
  auto block = std::make_unique<TZtStructuredFATBlock>(fat_block);
  for (int32_t i = 1; i < TZtStructuredFATBlock::kEntries; ++i) {
    block->SetEntry(i - 1, fat_block + i + 1);
  }
  block->SetEntry(TZtStructuredFATBlock::kEntries - 1, header_->FreeListHead());
  std::array<uint8_t, fmt::kBlockSize> bytes{};
  block->Encode(bytes);
  // The FAT block first, so that the header never names blocks of a region not on disk.
  stream_->Write(fat_block, 0, bytes.data(), bytes.size());
  // The block is already on disk, so clearing the flag keeps WriteChanged from writing it again.
  block->SetChanged(false);
  blocks_.push_back(std::move(block));
  header_->SetFreeListHead(fat_block + 1);
}

// The head and its successor are both range-checked before the head is unlinked, so a corrupt free
// list throws instead of handing out a FAT block or an out-of-range number. Entries change only in
// memory; the callers write them.
int32_t TZtStructuredFAT::TakeFreeBlock() {
  if (header_->FreeListHead() == fmt::kNoFreeBlock) AddRegion();
  int32_t block = header_->FreeListHead();
  if (!IsDataBlock(block)) ThrowStorageError(zt_errors::kAllocateInternal);
  int32_t next = Next(block);
  if (next != fmt::kEndOfChain && !IsDataBlock(next))
    ThrowStorageError(zt_errors::kAllocateInternal);
  // The taken block becomes a one-block chain.
  SetNext(block, fmt::kEndOfChain);
  header_->SetFreeListHead(next);
  return block;
}

int32_t TZtStructuredFAT::AllocateBlock() {
  int32_t block = TakeFreeBlock();
  WriteChanged();
  return block;
}

// Throws before changing anything when `last_block` already has a successor. Blocks are linked one
// at a time, and the changed FAT blocks are written once at the end; with `count` 0 nothing is
// linked and `last_block` is returned.
int32_t TZtStructuredFAT::ExtendChain(int32_t last_block, int32_t count) {
  if (Next(last_block) != fmt::kEndOfChain) {
    ThrowStorageError(zt_errors::kNotLastInChain, {last_block});
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t block = TakeFreeBlock();
    SetNext(last_block, block);
    last_block = block;
  }
  WriteChanged();
  return last_block;
}

// Each block is pushed onto the front of the free list, so chain 10→11→12 on head H leaves
// 12→11→10→H with head 12.
void TZtStructuredFAT::ReleaseChain(int32_t first_block) {
  int32_t head = header_->FreeListHead();
  int64_t steps = 0;
  for (int32_t block = first_block; block != fmt::kEndOfChain;) {
    // No chain can hold more blocks than the table has entries, so more steps than that mean a
    // loop.
    if (++steps > ChainLimit()) ThrowStorageError(zt_errors::kChainCrossed, {first_block, block});
    int32_t next = Next(block);
    SetNext(block, head);
    head = block;
    block = next;
  }
  header_->SetFreeListHead(head);
  WriteChanged();
}

// Each run is read from the start of its first block on, through the stream this table uses.
std::vector<uint8_t> TZtStructuredFAT::ReadObject(int32_t first_block, int32_t size) const {
  TZtStructuredStream* stream = stream_;
  return ReadChain(*this, first_block, size,
                   [stream](int32_t block, uint8_t* out, std::size_t count) {
                     stream->Read(block, 0, out, count);
                   });
}

// One buffer is reused for every changed block; each block is written whole and its flag is
// cleared.
void TZtStructuredFAT::WriteChanged() {
  std::array<uint8_t, fmt::kBlockSize> bytes{};
  for (auto& block : blocks_) {
    if (!block->Changed()) continue;
    block->Encode(bytes);
    stream_->Write(block->BlockNumber(), 0, bytes.data(), bytes.size());
    block->SetChanged(false);
  }
}

// Works from the free list alone: step 1 also validates it, so the later steps can rely on
// free_blocks holding only data blocks of loaded regions.
void TZtStructuredFAT::Tidy() {
  if (blocks_.empty()) return;
  // 1. The free blocks, and how many of them each region holds.
  std::vector<int32_t> free_blocks;
  std::vector<int32_t> free_per_region(blocks_.size(), 0);
  int64_t steps = 0;
  for (int32_t block = header_->FreeListHead(); block != fmt::kNoFreeBlock; block = Next(block)) {
    if (++steps > ChainLimit()) {
      ThrowStorageError(zt_errors::kChainCrossed, {header_->FreeListHead(), block});
    }
    if (!IsDataBlock(block)) ThrowStorageError(zt_errors::kFatBlockOutOfRange, {block});
    free_blocks.push_back(block);
    // Region of a data block: block 260 lies in region (260 - 1) / 257 = 1.
    ++free_per_region[static_cast<std::size_t>((block - fmt::kFirstFatBlock) / fmt::kRegionBlocks)];
  }

  // 2. Trailing regions whose blocks are all free go, region 0 never.
  std::size_t regions = blocks_.size();
  while (regions > 1 && free_per_region[regions - 1] == TZtStructuredFATBlock::kEntries) --regions;
  // A region counts as wholly free when all 256 of its blocks are on the free list. Dropped
  // regions leave the list, and the data is cut at the new BlockLimit: with regions 0 and 1 and
  // region 1 all free, the data ends at BlockPosition(258).
  if (regions < blocks_.size()) {
    blocks_.resize(regions);
    int32_t limit = BlockLimit();
    std::erase_if(free_blocks, [limit](int32_t block) { return block >= limit; });
    int64_t end = TZtStructuredStream::BlockPosition(limit);
    if (stream_->Size() > end) stream_->SetSize(end);
  }

  // 3. The free list in ascending order.
  std::sort(free_blocks.begin(), free_blocks.end());
  // Relinks the sorted blocks, each one pointing at the next, with the last ending the chain.
  for (std::size_t i = 0; i < free_blocks.size(); ++i) {
    SetNext(free_blocks[i], i + 1 < free_blocks.size() ? free_blocks[i + 1] : fmt::kEndOfChain);
  }
  header_->SetFreeListHead(free_blocks.empty() ? fmt::kNoFreeBlock : free_blocks.front());

  // 4. Free blocks at the physical end of the data are cut off. Free blocks that lie wholly
  // past the end take no room and are passed over (our reading of "while that block is the
  // last block of the file"); the data never shrinks below the last FAT block.
  int64_t size = stream_->Size();
  // `floor` is the end of the last remaining FAT block, so cutting never removes a FAT block.
  int64_t floor = TZtStructuredStream::BlockPosition(
      static_cast<int32_t>(FatBlockOfRegion(static_cast<int64_t>(blocks_.size()) - 1)) + 1);
  int64_t new_size = size;
  // Walks from the highest free block down, cutting each one that starts within one block of the
  // current end; the first free block that starts earlier, with used data after it, stops the
  // walk.
  for (auto it = free_blocks.rbegin(); it != free_blocks.rend(); ++it) {
    int64_t start = TZtStructuredStream::BlockPosition(*it);
    if (start >= new_size) continue;                                 // past the end
    if (new_size - start > fmt::kBlockSize || start < floor) break;  // not the last block
    new_size = start;
  }
  if (new_size < size) stream_->SetSize(new_size);

  // 5.
  WriteChanged();
}

}  // namespace selvane
