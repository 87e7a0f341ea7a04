#pragma once
// TZtStructuredStream: block-addressed access to the container's data stream. Bytes that lie
// past the physical end of the data read as 0 (a block may be allocated before it is written);
// writes extend the data. Owned by TZtStructuredStorage; one user at a time.

#include <cstddef>
#include <cstdint>

#include "store/data_stream.h"

namespace selvane {

class TZtStructuredStream {
 public:
  // "*data" must outlive this object.
  explicit TZtStructuredStream(DataStream* data) : data_(data) {}
  TZtStructuredStream(const TZtStructuredStream&) = delete;
  TZtStructuredStream& operator=(const TZtStructuredStream&) = delete;

  // Reads `count` bytes from byte `offset` of block `block` on (the run may continue into the
  // blocks that follow it physically).
  void Read(int32_t block, int64_t offset, void* buffer, std::size_t count);
  void Write(int32_t block, int64_t offset, const void* data, std::size_t count);

  int64_t Size() { return data_->Size(); }
  // The number of whole blocks the data holds.
  int32_t WholeBlocks();
  void SetSize(int64_t size) { data_->SetSize(size); }

  static int64_t BlockPosition(int32_t block);

 private:
  DataStream* data_;
};

}  // namespace selvane
