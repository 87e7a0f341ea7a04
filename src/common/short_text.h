#pragma once
// ShortText: an 8-bit text of at most 255 bytes. Every assignment cuts a longer text to its
// first 255 bytes, so the limit is kept in one place instead of by each caller.
// Intentionally copyable; a plain value type, safe to share between threads when not modified.

#include <cstddef>
#include <string>
#include <string_view>

namespace selvane {

// The first 255 bytes of `text`.
std::string CutText(std::string_view text);

class ShortText {
 public:
  static constexpr std::size_t kMaxLength = 255;

  ShortText() = default;
  ShortText(std::string_view text) : text_(CutText(text)) {}  // NOLINT: implicit by design
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}  // NOLINT
  ShortText(const char* text) : ShortText(std::string_view(text)) {}         // NOLINT

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }  // NOLINT: implicit by design
  operator std::string_view() const { return text_; }    // NOLINT: implicit by design
  std::string_view view() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }

  friend bool operator==(const ShortText& a, const ShortText& b) = default;
  friend bool operator==(const ShortText& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.text_ == b; }
  friend bool operator==(const ShortText& a, const std::string& b) { return a.text_ == b; }
  friend std::string operator+(const ShortText& a, std::string_view b) {
    return a.text_ + std::string(b);
  }
  friend std::string operator+(std::string_view a, const ShortText& b) {
    return std::string(a) + b.text_;
  }

 private:
  std::string text_;
};

}  // namespace selvane
