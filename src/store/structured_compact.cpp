#include "store/structured_compact.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "store/le_bytes.h"
#include "store/structured_check.h"
#include "store/structured_folder.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"

namespace selvane {

namespace fmt = zt_format;

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;

// The source container's bytes, read through its FAT.
class Source {
 public:
  Source(const TZtStructuredFAT& fat, std::span<const uint8_t> image) : fat_(fat), image_(image) {}

  const TZtStructuredFAT& Fat() const { return fat_; }

  // Copies `count` bytes of block `block` (from its start) to `out`; bytes past the image are 0.
  void CopyBlock(int32_t block, uint8_t* out, std::size_t count) const {
    int64_t start = static_cast<int64_t>(block) * fmt::kBlockSize;
    std::size_t available = 0;
    if (start < static_cast<int64_t>(image_.size())) {
      available = std::min<std::size_t>(count, image_.size() - static_cast<std::size_t>(start));
      std::memcpy(out, image_.data() + start, available);
    }
    std::memset(out + available, 0, count - available);
  }

  // The first `size` bytes of the chain from `first`.
  std::vector<uint8_t> ReadObject(int32_t first, int32_t size) const {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max(size, 0)));
    int32_t block = first;
    for (std::size_t done = 0; done < bytes.size();) {
      if (block == fmt::kEndOfChain) {
        ThrowStorageError(zt_errors::kResolveOffset, {static_cast<int64_t>(done), first});
      }
      std::size_t n = std::min<std::size_t>(bytes.size() - done, fmt::kBlockSize);
      fat_.Next(block);  // range check
      CopyBlock(block, bytes.data() + done, n);
      done += n;
      block = fat_.Next(block);
    }
    return bytes;
  }

 private:
  const TZtStructuredFAT& fat_;
  std::span<const uint8_t> image_;
};

// One object of the copy: where its blocks go and where its bytes come from.
struct PlannedObject {
  std::vector<int32_t> blocks;  // destination chain
  int32_t size = 0;
  bool from_chain = true;  // bytes from the source chain, else `bytes`
  int32_t source_first = 0;
  std::vector<uint8_t> bytes;  // encoded folders
};

// Hands out destination blocks in ascending order, stepping over FAT block positions.
class BlockPlan {
 public:
  void Assign(PlannedObject& object, int32_t size) {
    int32_t count = BlocksForSize(size);
    object.blocks.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      if (TZtStructuredFAT::IsFatBlockPosition(next_)) ++next_;
      if (next_ >= kLastBlock) ThrowStorageError(zt_errors::kAllocateInternal);
      object.blocks.push_back(next_++);
    }
    object.size = size;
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

// Buffers the output and writes it front to back; positions must not go backwards, and gaps
// are filled with zero bytes.
class OutputWriter {
 public:
  explicit OutputWriter(DataStream& out) : out_(out) {}

  void Put(int64_t position, const uint8_t* data, std::size_t count) {
    int64_t end = start_ + static_cast<int64_t>(buffer_.size());
    if (position < end) ThrowStorageError(zt_errors::kWriteError);
    buffer_.resize(buffer_.size() + static_cast<std::size_t>(position - end), 0);
    buffer_.insert(buffer_.end(), data, data + count);
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    if (buffer_.empty()) return;
    out_.WriteAt(start_, buffer_.data(), buffer_.size());
    start_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();
  }

 private:
  DataStream& out_;
  std::vector<uint8_t> buffer_;
  int64_t start_ = 0;
};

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

}  // namespace

void WriteCompactedContainer(const TZtStructuredFAT& fat, const TZtStructuredHeader& header,
                             std::span<const uint8_t> image, DataStream& out) {
  Source source(fat, image);
  BlockPlan plan;
  std::vector<PlannedObject> objects;

  // The root folder, then the storage attribute file, then the tree depth first.
  std::vector<Frame> frames;
  {
    Frame root{0, ReadEntries(source, header.RootFirstBlock(), header.RootSize())};
    objects.emplace_back();
    objects[0].from_chain = false;
    plan.Assign(objects[0], EncodedSize(root.entries));
    objects.emplace_back();
    objects[1].source_first = header.AttributeFirstBlock();
    plan.Assign(objects[1], header.AttributeSize());
    frames.push_back(std::move(root));
  }
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next == frame.entries.size()) {
      objects[frame.object].bytes = EncodeFolderEntries(frame.entries);
      frames.pop_back();
      continue;
    }
    TZtStructuredFolderEntry& entry = frame.entries[frame.next++];
    PlannedObject object;
    if (entry.IsFolder()) {
      Frame child{objects.size(), ReadEntries(source, entry.first_block, entry.size)};
      object.from_chain = false;
      plan.Assign(object, EncodedSize(child.entries));
      entry.first_block = object.blocks.front();
      entry.size = object.size;
      objects.push_back(std::move(object));
      frames.push_back(std::move(child));  // `frame` and `entry` are not used past here
    } else {
      object.source_first = entry.first_block;
      plan.Assign(object, entry.size);
      entry.first_block = object.blocks.front();
      objects.push_back(std::move(object));
    }
  }

  // The destination FAT: the objects' chains, then the rest of the last region as the free
  // list in ascending order.
  int32_t used_end = plan.Next();  // first block not handed out
  int32_t regions = (used_end - 1 - fmt::kFirstFatBlock) / fmt::kRegionBlocks + 1;
  int32_t limit = static_cast<int32_t>(TZtStructuredFAT::FatBlockOfRegion(regions));
  std::vector<int32_t> next(static_cast<std::size_t>(limit), fmt::kEndOfChain);
  for (const auto& object : objects) {
    for (std::size_t i = 0; i + 1 < object.blocks.size(); ++i) {
      next[static_cast<std::size_t>(object.blocks[i])] = object.blocks[i + 1];
    }
  }
  int32_t free_head = used_end < limit ? used_end : fmt::kNoFreeBlock;
  for (int32_t block = used_end; block + 1 < limit; ++block) {
    next[static_cast<std::size_t>(block)] = block + 1;
  }
  auto fat_block_bytes = [&](int32_t region) {
    std::array<uint8_t, fmt::kBlockSize> bytes{};
    int32_t fat_block = static_cast<int32_t>(TZtStructuredFAT::FatBlockOfRegion(region));
    for (int32_t i = 1; i <= fmt::kFatEntriesPerBlock; ++i) {
      LeWriter::SetI32(bytes, static_cast<std::size_t>(i - 1) * fmt::kFatEntrySize,
                       next[static_cast<std::size_t>(fat_block + i)]);
    }
    return bytes;
  };

  // The header.
  std::array<uint8_t, fmt::kBlockSize> head{};
  std::copy(std::begin(fmt::kSignature), std::end(fmt::kSignature), head.begin());
  std::fill_n(head.begin() + fmt::kPaddingOffset, fmt::kPaddingLength, fmt::kPaddingByte);
  LeWriter::SetI32(head, fmt::kAttributeFirstBlockOffset, objects[1].blocks.front());
  LeWriter::SetI32(head, fmt::kAttributeSizeOffset, objects[1].size);
  LeWriter::SetI32(head, fmt::kFirstFatBlockOffset, fmt::kFirstFatBlock);
  LeWriter::SetI32(head, fmt::kFreeListOffset, free_head);
  LeWriter::SetI32(head, fmt::kRootFirstBlockOffset, objects[0].blocks.front());
  LeWriter::SetI32(head, fmt::kRootSizeOffset, objects[0].size);
  LeWriter::SetI32(head, fmt::kVersionOffset, fmt::kVersion);

  OutputWriter writer(out);
  writer.Put(0, head.data(), head.size());
  int32_t regions_written = 0;
  auto write_fat_blocks_through = [&](int32_t region) {
    for (; regions_written <= region; ++regions_written) {
      auto bytes = fat_block_bytes(regions_written);
      writer.Put(TZtStructuredStream::BlockPosition(
                     static_cast<int32_t>(TZtStructuredFAT::FatBlockOfRegion(regions_written))),
                 bytes.data(), bytes.size());
    }
  };
  std::array<uint8_t, fmt::kBlockSize> block_bytes{};
  for (const auto& object : objects) {
    int32_t source_block = object.source_first;
    for (std::size_t i = 0; i < object.blocks.size(); ++i) {
      int32_t block = object.blocks[i];
      write_fat_blocks_through((block - fmt::kFirstFatBlock) / fmt::kRegionBlocks);
      int64_t offset = static_cast<int64_t>(i) * fmt::kBlockSize;
      std::size_t count =
          static_cast<std::size_t>(std::clamp<int64_t>(object.size - offset, 0, fmt::kBlockSize));
      if (object.from_chain) {
        if (source_block == fmt::kEndOfChain) {
          ThrowStorageError(zt_errors::kResolveOffset, {offset, object.source_first});
        }
        int32_t following = fat.Next(source_block);  // range-checks source_block
        if (count > 0) {
          source.CopyBlock(source_block, block_bytes.data(), count);
          writer.Put(TZtStructuredStream::BlockPosition(block), block_bytes.data(), count);
        }
        source_block = following;
      } else if (count > 0) {
        writer.Put(TZtStructuredStream::BlockPosition(block), object.bytes.data() + offset, count);
      }
    }
  }
  write_fat_blocks_through(regions - 1);
  writer.Flush();
}

}  // namespace selvane
