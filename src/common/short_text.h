#pragma once
// ShortText: an 8-bit text of at most 255 bytes. Every assignment cuts a longer text to its
// first 255 bytes, so the limit is kept in one place instead of by each caller.
// It takes 16 bytes: a text of up to 15 bytes is kept inside the object, a longer one in a
// heap block that copies share (an item's value and committed value are usually equal, and a
// copy then costs no second block). Blocks are never changed once made, and their counts are
// atomic, so copies may live and be read in different threads.
// Intentionally copyable; a plain value type.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace selvane {

// The first 255 bytes of `text`.
std::string CutText(std::string_view text);

class ShortText {
 public:
  static constexpr std::size_t kMaxLength = 255;

  ShortText() = default;
  ShortText(std::string_view text) { Assign(text); }                         // NOLINT
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}  // NOLINT
  ShortText(const char* text) : ShortText(std::string_view(text)) {}         // NOLINT
  ShortText(const ShortText& other) noexcept;
  ShortText(ShortText&& other) noexcept;
  ShortText& operator=(const ShortText& other) noexcept;
  ShortText& operator=(ShortText&& other) noexcept;
  ~ShortText() { Release(); }

  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }        // NOLINT: implicit by design
  operator std::string_view() const { return view(); }  // NOLINT: implicit by design
  std::string_view view() const { return {c_str(), size()}; }
  // The text followed by a zero byte.
  const char* c_str() const { return IsShared() ? SharedBlock()->Text() : bytes_; }
  bool empty() const { return size() == 0; }
  std::size_t size() const {
    return IsShared() ? SharedBlock()->size : kInline - static_cast<unsigned char>(bytes_[kInline]);
  }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const std::string& b) { return a.view() == b; }
  friend std::string operator+(const ShortText& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(std::string_view a, const ShortText& b) {
    return std::string(a).append(b.view());
  }

 private:
  // The heap form of a text longer than kInline bytes: a count of the ShortText objects that
  // share it and the length, followed by the bytes and a zero byte.
  struct Block {
    std::atomic<uint32_t> refs;
    uint8_t size;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
  };
  static constexpr std::size_t kInline = 15;
  // bytes_[kInline] is kInline minus the length for an inline text (so a text of 15 bytes is
  // followed by a zero byte too), and kShared when bytes_ holds a Block pointer.
  static constexpr unsigned char kShared = 0xFF;

  void Assign(std::string_view text);
  bool IsShared() const { return static_cast<unsigned char>(bytes_[kInline]) == kShared; }
  Block* SharedBlock() const {
    Block* block = nullptr;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }
  void Release() noexcept;

  // Aligned for the Block pointer it may hold, so that a leak checker scanning memory for
  // pointers finds it wherever the text lives.
  alignas(Block*) char bytes_[kInline + 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kInline};
};

}  // namespace selvane
