#include "store/data_stream.h"

#include <algorithm>
#include <cstring>

#include "store/structured_storage_errors.h"

namespace selvane {

std::size_t MemoryDataStream::ReadAt(int64_t position, void* buffer, std::size_t count) {
  if (position < 0) ThrowStorageError(zt_errors::kReadError);
  if (position >= Size() || count == 0) return 0;
  std::size_t available = bytes_.size() - static_cast<std::size_t>(position);
  std::size_t n = std::min(count, available);
  std::memcpy(buffer, bytes_.data() + position, n);
  return n;
}

void MemoryDataStream::WriteAt(int64_t position, const void* data, std::size_t count) {
  if (!writable_ || position < 0 || static_cast<uint64_t>(count) > uint64_t{kMaxSize} ||
      position > kMaxSize - static_cast<int64_t>(count)) {
    ThrowStorageError(zt_errors::kWriteError);
  }
  if (count == 0) return;
  std::size_t end = static_cast<std::size_t>(position) + count;
  if (end > bytes_.size()) bytes_.resize(end, 0);
  std::memcpy(bytes_.data() + position, data, count);
}

void MemoryDataStream::SetSize(int64_t size) {
  if (!writable_ || size < 0 || size > kMaxSize) ThrowStorageError(zt_errors::kWriteError);
  bytes_.resize(static_cast<std::size_t>(size), 0);
}

}  // namespace selvane
