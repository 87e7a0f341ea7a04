/*
 * Provides the default gathered write and whole-data view of DataStream, and the in-memory stream.
 * A view is either a span over the memory stream's own vector or a copy read from any other
 * stream.
 */
#include "store/data_stream.h"

#include <algorithm>
#include <cstring>

#include "store/structured_storage_errors.h"

namespace selvane {

namespace {

class SpanView final : public DataView {
 public:
  explicit SpanView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::span<const uint8_t> Bytes() const override { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
};

class CopyView final : public DataView {
 public:
  explicit CopyView(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::span<const uint8_t> Bytes() const override { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Each piece is written right after the previous one. For example, pieces of 4 and 6 bytes at
// position 10 land at 10 and 14.
void DataStream::WriteGathered(int64_t position, std::span<const ByteRun> pieces) {
  for (const ByteRun& piece : pieces) {
    WriteAt(position, piece.data, piece.size);
    position += static_cast<int64_t>(piece.size);
  }
}

std::unique_ptr<DataView> DataStream::ViewAll() {
  // This reads the whole stream at once. A read that returns fewer bytes than Size reported
  // throws.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(Size()));
  if (ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
    ThrowStorageError(zt_errors::kReadError);
  }
  return std::make_unique<CopyView>(std::move(bytes));
}

std::unique_ptr<DataView> MemoryDataStream::ViewAll() { return std::make_unique<SpanView>(bytes_); }

std::size_t MemoryDataStream::ReadAt(int64_t position, void* buffer, std::size_t count) {
  if (position < 0) ThrowStorageError(zt_errors::kReadError);
  // Reading at or past the end returns 0 bytes. A negative position throws.
  if (position >= Size() || count == 0) return 0;
  std::size_t available = bytes_.size() - static_cast<std::size_t>(position);
  std::size_t n = std::min(count, available);
  std::memcpy(buffer, bytes_.data() + position, n);
  return n;
}

void MemoryDataStream::WriteAt(int64_t position, const void* data, std::size_t count) {
  // The end is checked as position > kMaxSize - count, so position + count is never computed where
  // it could overflow. For example, position 2^31 - 10 with count 16 is refused.
  if (!writable_ || position < 0 || static_cast<uint64_t>(count) > uint64_t{kMaxSize} ||
      position > kMaxSize - static_cast<int64_t>(count)) {
    ThrowStorageError(zt_errors::kWriteError);
  }
  // A zero count returns only after the checks, so it never extends the data.
  if (count == 0) return;
  std::size_t end = static_cast<std::size_t>(position) + count;
  // Any gap between the old end and position is filled with zero bytes.
  if (end > bytes_.size()) bytes_.resize(end, 0);
  std::memcpy(bytes_.data() + position, data, count);
}

void MemoryDataStream::SetSize(int64_t size) {
  if (!writable_ || size < 0 || size > kMaxSize) ThrowStorageError(zt_errors::kWriteError);
  bytes_.resize(static_cast<std::size_t>(size), 0);
}

}  // namespace selvane
