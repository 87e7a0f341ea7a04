#pragma once
// Known answers for the protocol tests: byte images built at literal offsets written out
// field by field (independently of protocol_format.h), and one sample of every block
// with its largest texts and distinct extreme numbers, together with its image.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/block_reader.h"
#include "protocol/block_writer.h"

namespace selvane::protocol::samples {

// Bytes laid out by hand: little-endian numbers and string[N] texts at given offsets of a
// zero-filled fixed part, then an optional variable part.
class Image {
 public:
  explicit Image(std::size_t fixed_size) : bytes_(fixed_size, '\0') {}

  Image& I32(std::size_t offset, int32_t value);
  Image& U16(std::size_t offset, uint16_t value);
  Image& U8(std::size_t offset, uint8_t value);
  // A length byte at `offset`, the characters after it.
  Image& Text(std::size_t offset, std::string_view text);
  // Appends the texts as length byte and characters each, and writes their total size as an
  // i32 at `length_offset`.
  Image& Variable(std::size_t length_offset, std::initializer_list<std::string_view> texts);

  const std::string& str() const { return bytes_; }
  operator std::string() const { return bytes_; }  // NOLINT: implicit by design

 private:
  std::string bytes_;
};

// Equal bytes; otherwise where they first differ.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

// The image of a block header.
std::string HeaderImage(uint16_t kind, uint16_t target, int32_t length);

// `length` copies of `c`.
std::string Filled(std::size_t length, char c);

// A text of `length` bytes that holds every awkward byte: zero, 0x7F, 0x80 and 0xFF among
// ordinary characters.
std::string AwkwardText(std::size_t length, char first);

struct Sample {
  std::string name;
  // Writes the sample block (with its block header where it has one); false when refused.
  std::function<bool(BlockWriter&)> write;
  // Reads one block (after its block header where it has one) and tells whether it equals the
  // sample block.
  std::function<bool(BlockReader&)> read_equal;
  // The bytes `write` produces.
  std::string image;
};

// One sample per block, every text at its longest.
std::vector<Sample> LargestSamples();

// A valid message header of a request of `kind` and `target`, numbered `sequence`.
MH RequestHeader(int32_t sequence, uint16_t kind, uint16_t target);

}  // namespace selvane::protocol::samples
