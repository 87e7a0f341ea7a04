/*
 * Implements ShortText's two storage forms: Assign chooses the inline bytes or a new shared Block,
 * and the copy and move members keep Block counts balanced, with Release freeing a Block when its
 * last holder lets go.
 */
#include "common/short_text.h"

#include <algorithm>
#include <new>

namespace selvane {

std::string CutText(std::string_view text) {
  return std::string(text.substr(0, ShortText::kMaxLength));
}

void ShortText::Assign(std::string_view text) {
  text = text.substr(0, kMaxLength);
  if (text.size() <= kInline) {
    std::copy(text.begin(), text.end(), bytes_);  // an empty view may have no data pointer
    std::fill(bytes_ + text.size(), bytes_ + kInline, '\0');
    // The last byte holds the unused room, such as 5 for a 10-byte text; for 15 bytes it is 0 and
    // also ends the text.
    bytes_[kInline] = static_cast<char>(kInline - text.size());
    return;
  }
  // One allocation holds the header, the bytes and a zero byte; the count starts at 1 for this
  // object.
  auto* block = new (::operator new(sizeof(Block) + text.size() + 1)) Block{{1}, 0};
  block->size = static_cast<uint8_t>(text.size());
  std::memcpy(block->Text(), text.data(), text.size());
  block->Text()[text.size()] = '\0';
  std::memcpy(bytes_, &block, sizeof block);
  bytes_[kInline] = static_cast<char>(kShared);
}

void ShortText::Release() noexcept {
  if (!IsShared()) return;
  Block* block = SharedBlock();
  if (block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(block);
  }
}

ShortText::ShortText(const ShortText& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  if (IsShared()) SharedBlock()->refs.fetch_add(1, std::memory_order_relaxed);
}

ShortText::ShortText(ShortText&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  // Emptying the source passes its Block reference on without changing the count.
  other.Assign({});
}

ShortText& ShortText::operator=(const ShortText& other) noexcept {
  if (this != &other) {
    // Counting up before Release keeps the Block alive when both objects already share it.
    if (other.IsShared()) other.SharedBlock()->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  }
  return *this;
}

ShortText& ShortText::operator=(ShortText&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.Assign({});
  }
  return *this;
}

}  // namespace selvane
