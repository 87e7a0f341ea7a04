#pragma once
// The little-endian codecs under the block reader and writer: one pair for a block's fixed part
// (fields at the offsets of protocol_format.h) and one pair for its variable part (texts packed
// as a length byte and exactly that many characters). Every byte access is bounds-checked: a
// field that does not lie inside its part is a layout fault and throws std::out_of_range. A text
// that does not fit its field or part is refused by clearing ok(), never cut.
// Internal to src/protocol. Intentionally copyable plain values; not shared between threads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/protocol_format.h"

namespace selvane::protocol::codec {

// Fills a zero-filled fixed part of a given size.
class FixedEncoder {
 public:
  explicit FixedEncoder(std::size_t size) : bytes_(size, '\0') {}

  void Field(format::I32 field, int32_t value);
  void Field(format::U16 field, uint16_t value);
  void Field(format::U8 field, bool value);
  void Field(format::U8 field, char value);
  // Refused (ok() false) when longer than the field's capacity; the field stays zero.
  void Field(format::Text field, const std::string& value);

  bool ok() const { return ok_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  bool ok_ = true;
};

// Takes the fields of one fixed part.
class FixedDecoder {
 public:
  // "*bytes" must outlive the decoder.
  explicit FixedDecoder(std::string_view bytes) : bytes_(bytes) {}

  void Field(format::I32 field, int32_t& value) const;
  void Field(format::U16 field, uint16_t& value) const;
  // Any non-zero byte is on.
  void Field(format::U8 field, bool& value) const;
  void Field(format::U8 field, char& value) const;
  // Refused (ok() false, value unchanged) when the length byte exceeds the field's capacity.
  void Field(format::Text field, std::string& value);

  int32_t I32At(format::I32 field) const;
  bool ok() const { return ok_; }

 private:
  std::string_view bytes_;
  bool ok_ = true;
};

// Builds a variable part, text after text.
class TextEncoder {
 public:
  // Refused (ok() false, nothing added) when longer than `limit` characters.
  void Text(std::size_t limit, const std::string& value);
  // A text that the layout reserves: written empty.
  void Reserved(std::size_t limit);

  bool ok() const { return ok_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  bool ok_ = true;
};

// Walks a variable part, text after text.
class TextDecoder {
 public:
  // "*bytes" must outlive the decoder.
  explicit TextDecoder(std::string_view bytes) : bytes_(bytes) {}

  // Refused (ok() false, value unchanged, nothing more taken) when the length byte is missing or
  // exceeds `limit`, or when the characters run past the part.
  void Text(std::size_t limit, std::string& value);
  // Takes a reserved text as Text does and drops it.
  void Reserved(std::size_t limit);

  // Every text was taken and together they fill the part exactly.
  bool Complete() const { return ok_ && taken_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t taken_ = 0;
  bool ok_ = true;
};

}  // namespace selvane::protocol::codec
