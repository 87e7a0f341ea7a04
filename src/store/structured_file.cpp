/*
 * Implements the object stream. A position maps to a chain index and an offset; BlockAt walks the
 * chain through the FAT from a cached cursor, and Transfer moves bytes in runs of physically
 * consecutive blocks. Write first grows the chain through SetSize. SetSize extends or releases the
 * chain tail through the FAT and then runs the size-changed callback. A null FAT marks a detached
 * object, which Read, Write, Seek and SetSize check first.
 */
#include "store/structured_file.h"

#include <algorithm>
#include <limits>

#include "store/structured_fat.h"
#include "store/structured_storage.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"
#include "store/structured_stream.h"

namespace selvane {

namespace fmt = zt_format;

namespace {

// Sizes and positions are int32, so an object holds at most 2^31 - 1 bytes.
constexpr int64_t kMaxObjectSize = std::numeric_limits<int32_t>::max();

}  // namespace

TZtStructuredFile::TZtStructuredFile(TZtStructuredFAT* fat, TZtStructuredStream* stream,
                                     ZtObjectKind kind, std::string name, int32_t first_block,
                                     int32_t size)
    : fat_(fat),
      stream_(stream),
      kind_(kind),
      name_(std::move(name)),
      first_block_(first_block),
      size_(size) {}

TZtStructuredFile::~TZtStructuredFile() {
  if (owner_ != nullptr) owner_->ForgetStream(this);
}

void TZtStructuredFile::CheckAttached() const {
  if (fat_ == nullptr) {
    if (!detached_error_.empty()) throw EZtStructuredStorage(detached_error_);
    ThrowStorageError(zt_errors::kDestroyed);
  }
}

// The cursor is reused only when it is at or before `index`, since a chain can only be walked
// forward: with the cursor at index 3, index 5 costs two FAT lookups.
int32_t TZtStructuredFile::BlockAt(int32_t index) {
  int32_t at = 0;
  int32_t block = first_block_;
  if (cursor_index_ >= 0 && cursor_index_ <= index) {
    at = cursor_index_;
    block = cursor_block_;
  }
  while (at < index) {
    int32_t next = fat_->Next(block);
    if (next == fmt::kEndOfChain) {
      ThrowStorageError(zt_errors::kResolveOffset,
                        {static_cast<int64_t>(index) * fmt::kBlockSize, first_block_});
    }
    block = next;
    ++at;
  }
  if (at == 0) fat_->Next(block);  // range-checks the first block too
  cursor_index_ = at;
  cursor_block_ = block;
  return block;
}

void TZtStructuredFile::Transfer(char* read_into, const char* write_from, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // Position 2500 gives index 2 and offset 452, with 1024-byte blocks.
    int32_t index = position_ / fmt::kBlockSize;
    int32_t offset = position_ % fmt::kBlockSize;
    int32_t block = BlockAt(index);
    // Gather the blocks that follow this one physically into one run.
    std::size_t run = std::min<std::size_t>(count - done, fmt::kBlockSize - offset);
    int32_t last_index = index;
    int32_t last_block = block;
    // Only whole following blocks are added, so a run that starts mid-block still maps to one
    // contiguous stretch of the data.
    while (done + run < count) {
      int32_t next = fat_->Next(last_block);
      if (next != last_block + 1) break;
      last_block = next;
      ++last_index;
      run += std::min<std::size_t>(count - done - run, fmt::kBlockSize);
    }
    if (write_from != nullptr) {
      stream_->Write(block, offset, write_from + done, run);
    } else {
      stream_->Read(block, offset, read_into + done, run);
    }
    done += run;
    position_ += static_cast<int32_t>(run);
    // The cursor stays on the run's last block, so the next BlockAt starts from it instead of
    // walking the chain again.
    cursor_index_ = last_index;
    cursor_block_ = last_block;
  }
}

std::size_t TZtStructuredFile::Read(void* buffer, std::size_t count) {
  CheckAttached();
  // At or past the end nothing is read; otherwise the count is cut to the bytes left.
  if (position_ >= size_) return 0;
  std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(size_ - position_));
  Transfer(static_cast<char*>(buffer), nullptr, n);
  return n;
}

void TZtStructuredFile::Write(const void* data, std::size_t count) {
  CheckAttached();
  if (read_only_) ThrowStorageError(zt_errors::kReadOnlyFile, {name_});
  if (count == 0) return;
  // The count alone and position plus count are both tested in 64 bits, so neither wraps before
  // the limit check.
  if (count > static_cast<uint64_t>(kMaxObjectSize) ||
      static_cast<int64_t>(position_) + static_cast<int64_t>(count) > kMaxObjectSize) {
    ThrowStorageError(zt_errors::kSizeOutOfRange,
                      {static_cast<int64_t>(position_) + static_cast<int64_t>(count), name_});
  }
  int64_t end = position_ + static_cast<int64_t>(count);
  // The chain is grown before Transfer, so BlockAt finds every block the write touches.
  if (end > size_) SetSize(end);
  Transfer(nullptr, static_cast<const char*>(data), count);
}

std::string TZtStructuredFile::ReadAll() {
  CheckAttached();
  std::string bytes(static_cast<std::size_t>(size_), '\0');
  // Rewinds first, so the earlier position does not matter.
  position_ = 0;
  std::size_t n = Read(bytes.data(), bytes.size());
  bytes.resize(n);
  return bytes;
}

int64_t TZtStructuredFile::Seek(int64_t offset, ZtSeekOrigin origin) {
  CheckAttached();
  // kEnd counts from the size: Seek(-10, kEnd) on a 100-byte object gives 90.
  int64_t base = origin == ZtSeekOrigin::kBeginning ? 0
                 : origin == ZtSeekOrigin::kCurrent ? position_
                                                    : size_;
  int64_t target = base + offset;
  if (target < 0) ThrowStorageError(zt_errors::kSeekBeforeStart, {target, name_});
  if (target > size_) ThrowStorageError(zt_errors::kSeekPastEnd, {target, size_, name_});
  position_ = static_cast<int32_t>(target);
  return target;
}

void TZtStructuredFile::SetSize(int64_t size) {
  CheckAttached();
  if (read_only_) ThrowStorageError(zt_errors::kReadOnlyFile, {name_});
  if (size < 0 || size > kMaxObjectSize)
    ThrowStorageError(zt_errors::kSizeOutOfRange, {size, name_});
  int32_t needed = BlocksForSize(size);
  // Walk to the needed-th block or to the end of the chain, whichever comes first.
  int32_t at = 0;
  int32_t block = first_block_;
  // The cursor is reused only when it lies inside the blocks that are kept.
  if (cursor_index_ >= 0 && cursor_index_ < needed) {
    at = cursor_index_;
    block = cursor_block_;
  }
  int32_t next = fat_->Next(block);
  while (at + 1 < needed && next != fmt::kEndOfChain) {
    block = next;
    ++at;
    next = fat_->Next(block);
  }
  // A chain that is too short is extended by the missing blocks; one that is too long is cut after
  // block needed - 1. For example, 3000 bytes need 3 blocks, so a 5-block chain stops at index 2
  // and its blocks 3 and 4 are released.
  if (at + 1 < needed) {
    fat_->ExtendChain(block, needed - (at + 1));
  } else if (next != fmt::kEndOfChain) {
    // Ending the chain first keeps the kept part from reaching into the released blocks.
    fat_->SetNext(block, fmt::kEndOfChain);
    fat_->ReleaseChain(next);
  }
  // A cursor on a released block would lead into the free list.
  if (cursor_index_ >= needed) InvalidateCursor();
  int32_t old_size = size_;
  size_ = static_cast<int32_t>(size);
  if (position_ > size_) position_ = size_;
  // The callback runs only when the size really changed.
  if (old_size != size_ && size_changed_) size_changed_(*this);
}

}  // namespace selvane
