#pragma once
// Little-endian readers and writers over byte buffers, with bounds checks. A reader never reads
// past its buffer: every read reports failure instead. Plain values; use from one thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

// Reads fixed-width little-endian integers and byte runs from a buffer, front to back.
class LeReader {
 public:
  // "bytes" must outlive this reader.
  explicit LeReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Remaining() const { return bytes_.size() - position_; }

  // Each returns false, leaving the position unchanged, when the buffer holds too few bytes.
  bool ReadU16(uint16_t& value) {
    if (Remaining() < 2) return false;
    value = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return true;
  }
  bool ReadI32(int32_t& value) {
    if (Remaining() < 4) return false;
    value = GetI32(bytes_, position_);
    position_ += 4;
    return true;
  }
  bool ReadBytes(std::size_t count, std::string& text) {
    if (Remaining() < count) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data() + position_), count);
    position_ += count;
    return true;
  }

  // The i32 at `offset`; std::out_of_range (a programming error) when it does not fit.
  static int32_t GetI32(std::span<const uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) throw std::out_of_range("GetI32");
    uint32_t v = static_cast<uint32_t>(bytes[offset]) |
                 (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
                 (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
                 (static_cast<uint32_t>(bytes[offset + 3]) << 24);
    return static_cast<int32_t>(v);
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Appends little-endian integers and byte runs to a growing buffer.
class LeWriter {
 public:
  // "*out" must outlive this writer.
  explicit LeWriter(std::vector<uint8_t>* out) : out_(out) {}

  void PutU16(uint16_t value) {
    out_->push_back(static_cast<uint8_t>(value));
    out_->push_back(static_cast<uint8_t>(value >> 8));
  }
  void PutI32(int32_t value) {
    uint8_t bytes[4];
    SetI32(bytes, 0, value);
    out_->insert(out_->end(), bytes, bytes + 4);
  }
  void PutBytes(std::string_view text) { out_->insert(out_->end(), text.begin(), text.end()); }

  // Stores `value` at `offset` of a fixed buffer; std::out_of_range (a programming error) when
  // it does not fit.
  static void SetI32(std::span<uint8_t> bytes, std::size_t offset, int32_t value) {
    if (offset > bytes.size() || bytes.size() - offset < 4) throw std::out_of_range("SetI32");
    uint32_t v = static_cast<uint32_t>(value);
    bytes[offset] = static_cast<uint8_t>(v);
    bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
    bytes[offset + 2] = static_cast<uint8_t>(v >> 16);
    bytes[offset + 3] = static_cast<uint8_t>(v >> 24);
  }

 private:
  std::vector<uint8_t>* out_;
};

}  // namespace selvane
