#pragma once
// DataStream: the byte store under a container, addressed by position, like a file. Reading
// past the end returns fewer bytes; writing past the end extends it. MemoryDataStream keeps the
// bytes in memory (tests, the fuzzer, building a compacted copy); FileDataStream
// (file_system.h) is a file on disk. Failures throw EZtStructuredStorage.
// Not thread-safe: one user at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/file.h"  // ByteRun

namespace selvane {

// All the bytes of a DataStream at one moment, readable in place while this object lives
// (and the stream is not written).
class DataView {
 public:
  virtual ~DataView() = default;
  virtual std::span<const uint8_t> Bytes() const = 0;
};

class DataStream {
 public:
  DataStream() = default;
  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;
  virtual ~DataStream() = default;

  // Reads up to `count` bytes at `position` into `buffer`; returns how many there were.
  virtual std::size_t ReadAt(int64_t position, void* buffer, std::size_t count) = 0;
  // Writes all `count` bytes at `position`, extending the data when needed.
  virtual void WriteAt(int64_t position, const void* data, std::size_t count) = 0;
  // Writes `pieces` one after the other from `position` on. This default writes them one by
  // one.
  virtual void WriteGathered(int64_t position, std::span<const ByteRun> pieces);
  virtual int64_t Size() = 0;
  // Cuts the data to `size` bytes or extends it with zero bytes.
  virtual void SetSize(int64_t size) = 0;
  virtual bool IsWritable() const = 0;
  // Makes everything written so far durable (fsync for a file).
  virtual void Flush() = 0;
  // The whole data at once, for reading much of it. This default reads a copy.
  virtual std::unique_ptr<DataView> ViewAll();
};

class MemoryDataStream final : public DataStream {
 public:
  // The largest size a memory stream grows to; a write beyond it fails.
  static constexpr int64_t kMaxSize = int64_t{1} << 31;

  MemoryDataStream() = default;
  explicit MemoryDataStream(std::vector<uint8_t> bytes, bool writable = true)
      : bytes_(std::move(bytes)), writable_(writable) {}

  std::size_t ReadAt(int64_t position, void* buffer, std::size_t count) override;
  void WriteAt(int64_t position, const void* data, std::size_t count) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t size) override;
  bool IsWritable() const override { return writable_; }
  void Flush() override {}
  std::unique_ptr<DataView> ViewAll() override;  // the bytes themselves, no copy

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool writable_ = true;
};

}  // namespace selvane
