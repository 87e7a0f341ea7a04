#include "store/structured_compact.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "store/structured_folder.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"

namespace selvane {

namespace fmt = zt_format;

namespace {

// Collects the output front to back as pieces that point into the source image, the encoded
// folders and FAT blocks, or zero bytes, and writes them in large gathered writes, so that each
// byte is copied once, by the system. Positions must not go backwards; gaps become zero bytes.
// Every piece must stay valid until Flush.
class OutputWriter {
 public:
  explicit OutputWriter(DataStream& out) : out_(out) {}

  void Put(int64_t position, const uint8_t* data, std::size_t count) {
    PadTo(position);
    Add(data, count);
  }
  // Zero bytes up to `position`.
  void PadTo(int64_t position) {
    if (position < end_) ThrowStorageError(zt_errors::kWriteError);
    while (end_ < position) {
      Add(kZeros.data(), static_cast<std::size_t>(std::min<int64_t>(
                             position - end_, static_cast<int64_t>(kZeros.size()))));
    }
  }
  void Flush() {
    if (pieces_.empty()) return;
    out_.WriteGathered(start_, pieces_);
    start_ = end_;
    pieces_.clear();
  }

 private:
  static constexpr std::size_t kMaxPieces = 4096;
  static constexpr std::array<uint8_t, fmt::kBlockSize> kZeros{};

  void Add(const uint8_t* data, std::size_t count) {
    if (count == 0) return;
    if (!pieces_.empty() && pieces_.back().data + pieces_.back().size == data &&
        data != kZeros.data()) {
      pieces_.back().size += count;  // the next bytes of the same run
    } else {
      if (pieces_.size() == kMaxPieces) Flush();
      pieces_.push_back({data, count});
    }
    end_ += static_cast<int64_t>(count);
  }

  DataStream& out_;
  std::vector<ByteRun> pieces_;
  int64_t start_ = 0;  // where pieces_ begins
  int64_t end_ = 0;    // where it ends
};

// The source container's bytes, read through its FAT.
class Source {
 public:
  Source(const TZtStructuredFAT& fat, std::span<const uint8_t> image) : fat_(fat), image_(image) {}

  const TZtStructuredFAT& Fat() const { return fat_; }

  // Copies `count` bytes from the start of block `block` on to `out`; bytes past the image
  // are 0.
  void CopyBlock(int32_t block, uint8_t* out, std::size_t count) const {
    int64_t start = static_cast<int64_t>(block) * fmt::kBlockSize;
    std::size_t available = 0;
    if (start < static_cast<int64_t>(image_.size())) {
      available = std::min<std::size_t>(count, image_.size() - static_cast<std::size_t>(start));
      std::memcpy(out, image_.data() + start, available);
    }
    std::memset(out + available, 0, count - available);
  }

  // Puts `count` bytes from the start of block `block` on at `position` of `writer`.
  void PutBlock(int32_t block, std::size_t count, int64_t position, OutputWriter& writer) const {
    int64_t start = static_cast<int64_t>(block) * fmt::kBlockSize;
    std::size_t available = 0;
    if (start < static_cast<int64_t>(image_.size())) {
      available = std::min<std::size_t>(count, image_.size() - static_cast<std::size_t>(start));
      writer.Put(position, image_.data() + start, available);
    }
    writer.PadTo(position + static_cast<int64_t>(count));  // bytes past the image read as 0
  }

  // The first `size` bytes of the chain from `first`.
  std::vector<uint8_t> ReadObject(int32_t first, int32_t size) const {
    return ReadChain(fat_, first, size, [this](int32_t block, uint8_t* out, std::size_t count) {
      CopyBlock(block, out, count);
    });
  }

 private:
  const TZtStructuredFAT& fat_;
  std::span<const uint8_t> image_;
};

// The block after `block` in the destination: the next one, stepping over a FAT block.
int32_t FollowingBlock(int32_t block) {
  ++block;
  return TZtStructuredFAT::IsFatBlockPosition(block) ? block + 1 : block;
}

// One object of the copy: where its blocks go and where its bytes come from. Its chain is
// `count` blocks from `first` on, in FollowingBlock order. There is one for every file, so it
// is kept small: a folder's encoded bytes are kept apart.
struct PlannedObject {
  int32_t first = 0;
  int32_t count = 0;
  int32_t size = 0;
  int32_t source_first = 0;  // for bytes from the source chain
  int32_t folder = -1;       // else the index of the folder's bytes
};

// Hands out destination blocks in ascending order, stepping over FAT block positions.
class BlockPlan {
 public:
  void Assign(PlannedObject& object, int32_t size) {
    object.first = next_;
    object.count = BlocksForSize(size);
    object.size = size;
    for (int32_t i = 0; i < object.count; ++i) {
      if (next_ >= kLastBlock) ThrowStorageError(zt_errors::kAllocateInternal);
      next_ = FollowingBlock(next_);
    }
  }
  // The first block not handed out.
  int32_t Next() const { return next_; }

 private:
  static constexpr int32_t kLastBlock = 0x7FFFFFFF - fmt::kRegionBlocks;
  int32_t next_ = 2;
};

int32_t EncodedSize(const std::vector<TZtStructuredFolderEntry>& entries) {
  int64_t size = fmt::kEntryListEndSize;
  for (const auto& entry : entries) {
    size +=
        static_cast<int64_t>(fmt::kEntryNameLengthSize + entry.name.size() + fmt::kEntryFieldsSize);
  }
  if (size > 0x7FFFFFFF) ThrowStorageError(zt_errors::kSizeOutOfRange, {size, "a folder"});
  return static_cast<int32_t>(size);
}

struct Frame {
  std::size_t object;  // index of the folder's PlannedObject
  std::vector<TZtStructuredFolderEntry> entries;
  std::size_t next = 0;
};

std::vector<TZtStructuredFolderEntry> ReadEntries(const Source& source, int32_t first,
                                                  int32_t size) {
  std::vector<uint8_t> bytes = source.ReadObject(first, size);
  const TZtStructuredFAT& fat = source.Fat();
  return ParseFolderEntries(
      bytes, [] { return std::string("(compacting)"); },
      [&fat](int32_t block) { return fat.IsDataBlock(block); });
}

// The plan of the copy: every object with its destination chain (the root folder first, then
// the storage attribute file, then the tree depth first) and the encoded folders.
struct CopyPlan {
  std::vector<PlannedObject> objects;
  std::vector<std::vector<uint8_t>> folders;  // indexed by PlannedObject::folder
  int32_t used_end = 0;                       // the first block not handed out
};

CopyPlan PlanCopy(const Source& source, const TZtStructuredHeader& header) {
  CopyPlan copy;
  std::vector<PlannedObject>& objects = copy.objects;
  std::vector<std::vector<uint8_t>>& folders = copy.folders;
  BlockPlan plan;
  objects.reserve(1024);
  auto plan_folder = [&](PlannedObject& object, int32_t size) {
    object.folder = static_cast<int32_t>(folders.size());
    folders.emplace_back();
    plan.Assign(object, size);
  };

  std::vector<Frame> frames;
  {
    Frame root{0, ReadEntries(source, header.RootFirstBlock(), header.RootSize())};
    objects.emplace_back();
    plan_folder(objects[0], EncodedSize(root.entries));
    objects.emplace_back();
    objects[1].source_first = header.AttributeFirstBlock();
    plan.Assign(objects[1], header.AttributeSize());
    frames.push_back(std::move(root));
  }
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next == frame.entries.size()) {
      folders[static_cast<std::size_t>(objects[frame.object].folder)] =
          EncodeFolderEntries(frame.entries);
      frames.pop_back();
      continue;
    }
    TZtStructuredFolderEntry& entry = frame.entries[frame.next++];
    PlannedObject object;
    if (entry.IsFolder()) {
      Frame child{objects.size(), ReadEntries(source, entry.first_block, entry.size)};
      // Room for the folder and all its entries at once: a folder of many files then costs no
      // doubled vector.
      const std::size_t needed = objects.size() + 1 + child.entries.size();
      if (needed > objects.capacity()) {
        objects.reserve(std::max(needed, objects.capacity() + objects.capacity() / 2));
      }
      plan_folder(object, EncodedSize(child.entries));
      entry.first_block = object.first;
      entry.size = object.size;
      objects.push_back(std::move(object));
      frames.push_back(std::move(child));  // `frame` and `entry` are not used past here
    } else {
      object.source_first = entry.first_block;
      plan.Assign(object, entry.size);
      entry.first_block = object.first;
      objects.push_back(std::move(object));
    }
  }
  copy.used_end = plan.Next();
  return copy;
}

// The destination's allocation table: one encoded FAT block per region, holding the objects'
// chains and then the rest of the last region as the free list in ascending order.
struct AllocationTable {
  std::vector<std::array<uint8_t, fmt::kBlockSize>> blocks;
  int32_t free_head = fmt::kNoFreeBlock;
};

AllocationTable BuildAllocationTable(const CopyPlan& copy) {
  const int32_t used_end = copy.used_end;
  int32_t regions = (used_end - 1 - fmt::kFirstFatBlock) / fmt::kRegionBlocks + 1;
  int32_t limit = static_cast<int32_t>(TZtStructuredFAT::FatBlockOfRegion(regions));
  std::vector<int32_t> next(static_cast<std::size_t>(limit), fmt::kEndOfChain);
  for (const auto& object : copy.objects) {
    int32_t block = object.first;
    for (int32_t i = 1; i < object.count; ++i) {
      int32_t following = FollowingBlock(block);
      next[static_cast<std::size_t>(block)] = following;
      block = following;
    }
  }
  AllocationTable table;
  table.free_head = used_end < limit ? used_end : fmt::kNoFreeBlock;
  for (int32_t block = used_end; block + 1 < limit; ++block) {
    next[static_cast<std::size_t>(block)] = block + 1;
  }
  table.blocks.resize(static_cast<std::size_t>(regions));
  for (int32_t region = 0; region < regions; ++region) {
    TZtStructuredFATBlock fat_block(
        static_cast<int32_t>(TZtStructuredFAT::FatBlockOfRegion(region)));
    for (int32_t i = 0; i < TZtStructuredFATBlock::kEntries; ++i) {
      fat_block.SetEntry(i, next[static_cast<std::size_t>(fat_block.BlockNumber() + 1 + i)]);
    }
    fat_block.Encode(table.blocks[static_cast<std::size_t>(region)]);
  }
  return table;
}

// Writes the header, the FAT blocks as the objects reach their regions, and every object's
// bytes, front to back.
void WriteCopy(const Source& source, const CopyPlan& copy, const AllocationTable& table,
               DataStream& out) {
  const std::vector<PlannedObject>& objects = copy.objects;
  std::array<uint8_t, fmt::kBlockSize> head{};
  TZtStructuredHeader::EncodeBlock({.attribute_first_block = objects[1].first,
                                    .attribute_size = objects[1].size,
                                    .first_fat_block = fmt::kFirstFatBlock,
                                    .free_list_head = table.free_head,
                                    .root_first_block = objects[0].first,
                                    .root_size = objects[0].size,
                                    .version = fmt::kVersion},
                                   head);

  OutputWriter writer(out);
  writer.Put(0, head.data(), head.size());
  const int32_t regions = static_cast<int32_t>(table.blocks.size());
  int32_t regions_written = 0;
  auto write_fat_blocks_through = [&](int32_t region) {
    for (; regions_written <= region; ++regions_written) {
      const auto& bytes = table.blocks[static_cast<std::size_t>(regions_written)];
      writer.Put(TZtStructuredStream::BlockPosition(
                     static_cast<int32_t>(TZtStructuredFAT::FatBlockOfRegion(regions_written))),
                 bytes.data(), bytes.size());
    }
  };
  for (const auto& object : objects) {
    int32_t source_block = object.source_first;
    int32_t block = object.first;
    for (int32_t i = 0; i < object.count; ++i, block = FollowingBlock(block)) {
      write_fat_blocks_through((block - fmt::kFirstFatBlock) / fmt::kRegionBlocks);
      int64_t offset = static_cast<int64_t>(i) * fmt::kBlockSize;
      std::size_t count =
          static_cast<std::size_t>(std::clamp<int64_t>(object.size - offset, 0, fmt::kBlockSize));
      int64_t position = TZtStructuredStream::BlockPosition(block);
      if (object.folder < 0) {
        if (source_block == fmt::kEndOfChain) {
          ThrowStorageError(zt_errors::kResolveOffset, {offset, object.source_first});
        }
        int32_t following = source.Fat().Next(source_block);  // range-checks source_block
        if (count > 0) source.PutBlock(source_block, count, position, writer);
        source_block = following;
      } else if (count > 0) {
        writer.Put(position, copy.folders[static_cast<std::size_t>(object.folder)].data() + offset,
                   count);
      }
    }
  }
  write_fat_blocks_through(regions - 1);
  writer.Flush();
}

}  // namespace

void WriteCompactedContainer(const TZtStructuredFAT& fat, const TZtStructuredHeader& header,
                             std::span<const uint8_t> image, DataStream& out) {
  const Source source(fat, image);
  const CopyPlan copy = PlanCopy(source, header);
  WriteCopy(source, copy, BuildAllocationTable(copy), out);
}

}  // namespace selvane
