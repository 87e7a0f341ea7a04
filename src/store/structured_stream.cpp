/*
 * Maps block numbers to byte positions (block n starts at n * 1024) and forwards reads, writes and
 * size queries to the DataStream.
 */
#include "store/structured_stream.h"

#include <cstring>
#include <limits>

#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"

namespace selvane {

int64_t TZtStructuredStream::BlockPosition(int32_t block) {
  return static_cast<int64_t>(block) * zt_format::kBlockSize;
}

void TZtStructuredStream::Read(int32_t block, int64_t offset, void* buffer, std::size_t count) {
  if (block < 0 || offset < 0) ThrowStorageError(zt_errors::kReadError);
  std::size_t got = data_->ReadAt(BlockPosition(block) + offset, buffer, count);
  // A short read is completed with zeros: getting 180 bytes of 1024 leaves the last 844 zeroed.
  if (got < count) std::memset(static_cast<char*>(buffer) + got, 0, count - got);
}

void TZtStructuredStream::Write(int32_t block, int64_t offset, const void* data,
                                std::size_t count) {
  if (block < 0 || offset < 0) ThrowStorageError(zt_errors::kWriteError);
  data_->WriteAt(BlockPosition(block) + offset, data, count);
}

int32_t TZtStructuredStream::WholeBlocks() {
  int64_t blocks = data_->Size() / zt_format::kBlockSize;
  // Clamped so that a data size beyond the int32_t range cannot wrap when narrowed.
  if (blocks > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(blocks);
}

}  // namespace selvane
