/*
 * Encodes and decodes protocol blocks in two styles. Fixed blocks place each field at its
 * descriptor's offset, with integers little-endian and text stored as a length byte followed by
 * the bytes, within the field's capacity. Text streams put length-prefixed strings one after
 * another, with TextDecoder advancing taken_. A field outside its block throws std::out_of_range.
 * Text that is too long sets ok_ to false and leaves the target untouched.
 */
#include "protocol/block_codec.h"

#include <stdexcept>

namespace selvane::protocol::codec {

namespace {

// The range [offset, offset + size) of a part of `available` bytes, or std::out_of_range.
void CheckRange(std::size_t offset, std::size_t size, std::size_t available) {
  // Comparing size with available - offset, after checking offset, keeps offset + size from
  // overflowing.
  if (offset > available || size > available - offset) {
    throw std::out_of_range("protocol field outside its block");
  }
}

// Little-endian, byte by byte: independent of the machine's byte order and alignment.
void PutUnsigned(std::string& bytes, std::size_t offset, uint32_t value, std::size_t size) {
  CheckRange(offset, size, bytes.size());
  for (std::size_t i = 0; i < size; ++i) {
    // For example, 0x01020304 with size 4 is stored as the bytes 04 03 02 01.
    bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

uint32_t GetUnsigned(std::string_view bytes, std::size_t offset, std::size_t size) {
  CheckRange(offset, size, bytes.size());
  uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // The cast to uint8_t comes before widening, so bytes of 0x80 and above do not sign-extend
    // into higher bits.
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

std::size_t LengthByte(std::string_view bytes, std::size_t offset) {
  // at() throws std::out_of_range when offset lies past the end.
  return static_cast<uint8_t>(bytes.at(offset));
}

}  // namespace

void FixedEncoder::Field(format::I32 field, int32_t value) {
  // A negative value is stored as its two's-complement bits; I32At casts them back.
  PutUnsigned(bytes_, field.offset, static_cast<uint32_t>(value), format::kI32Size);
}

void FixedEncoder::Field(format::U16 field, uint16_t value) {
  PutUnsigned(bytes_, field.offset, value, format::kU16Size);
}

void FixedEncoder::Field(format::U8 field, bool value) {
  PutUnsigned(bytes_, field.offset, value ? 1 : 0, format::kU8Size);
}

void FixedEncoder::Field(format::U8 field, char value) {
  PutUnsigned(bytes_, field.offset, static_cast<uint8_t>(value), format::kU8Size);
}

void FixedEncoder::Field(format::Text field, const std::string& value) {
  // The whole field's range is checked before the capacity, so a misplaced field throws even for
  // an empty value.
  CheckRange(field.offset, format::TextSize(field), bytes_.size());
  if (value.size() > field.capacity) {
    ok_ = false;
    return;
  }
  // Only the length byte and value.size() bytes are written; the rest of the field keeps its
  // earlier bytes.
  bytes_[field.offset] = static_cast<char>(value.size());
  value.copy(bytes_.data() + field.offset + 1, value.size());
}

void FixedDecoder::Field(format::I32 field, int32_t& value) const { value = I32At(field); }

void FixedDecoder::Field(format::U16 field, uint16_t& value) const {
  value = static_cast<uint16_t>(GetUnsigned(bytes_, field.offset, format::kU16Size));
}

void FixedDecoder::Field(format::U8 field, bool& value) const {
  value = GetUnsigned(bytes_, field.offset, format::kU8Size) != 0;
}

void FixedDecoder::Field(format::U8 field, char& value) const {
  value = static_cast<char>(GetUnsigned(bytes_, field.offset, format::kU8Size));
}

void FixedDecoder::Field(format::Text field, std::string& value) {
  CheckRange(field.offset, format::TextSize(field), bytes_.size());
  const std::size_t length = LengthByte(bytes_, field.offset);
  // A length byte above the capacity marks the decoder failed and leaves value as it was.
  if (length > field.capacity) {
    ok_ = false;
    return;
  }
  value.assign(bytes_.substr(field.offset + 1, length));
}

int32_t FixedDecoder::I32At(format::I32 field) const {
  return static_cast<int32_t>(GetUnsigned(bytes_, field.offset, format::kI32Size));
}

void TextEncoder::Text(std::size_t limit, const std::string& value) {
  // A rejected value appends nothing, but later calls still append, so callers must check ok_ once
  // the stream is complete.
  if (value.size() > limit || value.size() > format::kMaxTextLength) {
    ok_ = false;
    return;
  }
  // For example, "abc" becomes the four bytes 03 'a' 'b' 'c'.
  bytes_ += static_cast<char>(value.size());
  bytes_ += value;
}

void TextEncoder::Reserved(std::size_t limit) { Text(limit, std::string()); }

void TextDecoder::Text(std::size_t limit, std::string& value) {
  // After one failure every later call fails, and taken_ equal to the size means the stream is
  // used up.
  if (!ok_ || taken_ >= bytes_.size()) {
    ok_ = false;
    return;
  }
  const std::size_t length = LengthByte(bytes_, taken_);
  // The text must fit after its length byte; with 5 bytes left at taken_, a length of 4 fits but a
  // length of 5 does not.
  if (length > limit || length > bytes_.size() - taken_ - 1) {
    ok_ = false;
    return;
  }
  value.assign(bytes_.substr(taken_ + 1, length));
  taken_ += length + 1;
}

void TextDecoder::Reserved(std::size_t limit) {
  // The reserved text is read and thrown away, but its limit is still enforced.
  std::string dropped;
  Text(limit, dropped);
}

}  // namespace selvane::protocol::codec
