#pragma once
// TOLinkedList<T>: the ordered (or unordered) keyed list that every record and program keeps
// its collections in. Entries carry a text key and an owned value of type T; an ordered list
// keeps keys strictly ascending by byte-wise comparison and searches from the current item, so
// inserting ascending keys and looking up a key near the last one are cheap.
// The list owns its entries; whatever an entry merely points to belongs to the caller.
// Not thread-safe: the owner serializes access.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/short_text.h"

namespace selvane {

// Byte-wise ordinal comparison, case-sensitive; a proper prefix sorts first.
// Returns a negative number, zero or a positive number.
inline int CompareKeys(std::string_view a, std::string_view b) { return a.compare(b); }

namespace linked_list_errors {
inline constexpr const char* kUnorderedInsert =
    "[TOLinkedList.InsertListItem] Unable to insert an item into an unordered list.";
inline constexpr const char* kDuplicateInsert =
    "[TOLinkedList.InsertListItem] Duplicate key added durring insert.";
inline constexpr const char* kDuplicateSearch =
    "[TOLinkedLIst.PartialBinSearch] Duplicate Key Not Allowed.";
}  // namespace linked_list_errors

// The values of a list's entries (`Items`, owned pointers to entries with a `data` member),
// each passed through `project`, for a range-for.
template <typename Items, typename Project>
class TOProjectedRange {
 public:
  using Position = decltype(std::declval<Items&>().begin());

  class Iterator {
   public:
    Iterator(Position at, const Project* project) : at_(at), project_(project) {}
    decltype(auto) operator*() const { return (*project_)((*at_)->data); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    Position at_;
    const Project* project_;
  };

  TOProjectedRange(Items& items, Project project) : items_(items), project_(project) {}
  Iterator begin() const { return {items_.begin(), &project_}; }
  Iterator end() const { return {items_.end(), &project_}; }

 private:
  Items& items_;
  Project project_;
};

template <typename T>
class TOLinkedList {
 public:
  TOLinkedList() = default;
  TOLinkedList(const TOLinkedList&) = delete;
  TOLinkedList& operator=(const TOLinkedList&) = delete;

  // Frees every entry; Current and Ordered are unchanged.
  void Clear() { items_.clear(); }

  // Ordered again, empty, Current -1.
  void Reset() {
    ordered_ = true;
    Clear();
    current_ = -1;
  }

  // Inserts a default-constructed entry under `key` in key order; it becomes current.
  // Throws SelvaneError on an unordered list or a duplicate key (nothing is added then).
  T& InsertListItem(std::string_view key) {
    if (!ordered_) throw SelvaneError(linked_list_errors::kUnorderedInsert);
    auto item = std::make_unique<Item>(key);
    int32_t position = 0;
    if (!items_.empty()) {
      int order = CompareKeys(item->key.view(), CurrentKey());
      if (order == 0) throw SelvaneError(linked_list_errors::kDuplicateInsert);
      position = order < 0 ? PartialBinSearch(0, ClampedCurrent(), Mode::kInsert, item->key.view())
                           : PartialBinSearch(ClampedCurrent(), Count() - 1, Mode::kInsert,
                                              item->key.view());
    }
    items_.insert(items_.begin() + position, std::move(item));
    current_ = position;
    return items_[static_cast<std::size_t>(position)]->data;
  }

  // Appends an entry with an empty key; the list becomes unordered; the entry becomes current.
  T& AddItem() {
    ordered_ = false;
    items_.push_back(std::make_unique<Item>(std::string_view()));
    current_ = Count() - 1;
    return items_.back()->data;
  }

  // Makes the entry with `key` current. False (Current unchanged) when there is none.
  bool FindKey(std::string_view key) {
    if (items_.empty()) return false;
    int order = CompareKeys(CurrentKey(), key);
    if (order == 0 && CurrentData() != nullptr) return true;
    int32_t found = order > 0 ? PartialBinSearch(0, ClampedCurrent(), Mode::kFind, key)
                              : PartialBinSearch(ClampedCurrent(), Count() - 1, Mode::kFind, key);
    if (found < 0) return false;
    current_ = found;
    return true;
  }

  // The entry with `key`, found without changing Current; nullptr when there is none.
  T* Find(std::string_view key) {
    return DataAt(PartialBinSearch(0, Count() - 1, Mode::kFind, key));
  }
  const T* Find(std::string_view key) const {
    return DataAt(PartialBinSearch(0, Count() - 1, Mode::kFind, key));
  }

  // 1-based selection; false when n is outside 1..Count.
  bool SelectNumber(int32_t n) {
    if (n < 1 || n > Count()) return false;
    current_ = n - 1;
    return true;
  }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The position of the first entry whose key is not below `key` (Count() when none), found
  // without changing Current.
  // REQUIRES: the list is ordered.
  int32_t LowerBound(std::string_view key) const {
    int32_t low = 0;
    int32_t high = Count();
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      if (CompareKeys(KeyAt(middle), key) < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }
  // Exchanges the whole contents (entries, Current and Ordered) with `other`.
  void Swap(TOLinkedList& other) noexcept {
    items_.swap(other.items_);
    std::swap(current_, other.current_);
    std::swap(ordered_, other.ordered_);
  }

  // Moves every entry of `other` into this list in key order; an entry whose key this list
  // already holds stays behind. `other` is then emptied; Current is unchanged.
  // REQUIRES: both lists are ordered.
  void TakeEntriesFrom(TOLinkedList& other) {
    for (auto& item : other.items_) {
      const int32_t position = LowerBound(item->key.view());
      if (position < Count() && CompareKeys(KeyAt(position), item->key.view()) == 0) continue;
      items_.insert(items_.begin() + position, std::move(item));
    }
    other.Reset();
  }

  int32_t Current() const { return current_; }
  bool Ordered() const { return ordered_; }
  int32_t CurrentNumber() const { return current_ + 1; }

  T* CurrentData() { return DataAt(current_); }
  const T* CurrentData() const { return DataAt(current_); }

  // The values in list order, each passed through `project`, for a range-for that leaves
  // Current alone. Valid until the list gains or loses an entry.
  template <typename Project>
  auto Values(Project project) {
    return TOProjectedRange<std::vector<std::unique_ptr<Item>>, Project>(items_, project);
  }
  template <typename Project>
  auto Values(Project project) const {
    return TOProjectedRange<const std::vector<std::unique_ptr<Item>>, Project>(items_, project);
  }
  auto Values() {
    return Values([](T& value) -> T& { return value; });
  }
  auto Values() const {
    return Values([](const T& value) -> const T& { return value; });
  }

  // The current entry's key, or the empty text when Current is outside the list.
  std::string_view CurrentKey() const {
    return InRange(current_) ? items_[static_cast<std::size_t>(current_)]->key.view()
                             : std::string_view();
  }

  T* DataAt(int32_t index) {
    return InRange(index) ? &items_[static_cast<std::size_t>(index)]->data : nullptr;
  }
  const T* DataAt(int32_t index) const {
    return InRange(index) ? &items_[static_cast<std::size_t>(index)]->data : nullptr;
  }
  std::string_view KeyAt(int32_t index) const {
    return InRange(index) ? items_[static_cast<std::size_t>(index)]->key.view()
                          : std::string_view();
  }

  // Frees and removes the entry with `key`, found without the cursor; Current stays on the
  // entry it was on (moving back by one, unless it is 0, when that entry is the one removed).
  // False when there is none.
  bool Remove(std::string_view key) {
    const int32_t index = PartialBinSearch(0, Count() - 1, Mode::kFind, key);
    if (index < 0) return false;
    items_.erase(items_.begin() + index);
    if (current_ >= index && current_ != 0) --current_;
    return true;
  }

  // Frees and removes the current entry; Current moves back by one unless it is 0.
  bool DeleteCurrent() {
    if (!InRange(current_)) return false;
    items_.erase(items_.begin() + current_);
    if (current_ != 0) --current_;
    return true;
  }

 private:
  struct Item {
    explicit Item(std::string_view k) : key(k) {}
    ShortText key;
    T data{};
  };
  enum class Mode { kFind, kInsert };

  bool InRange(int32_t index) const { return index >= 0 && index < Count(); }
  // Current, kept inside the list so that a search range never leaves it.
  int32_t ClampedCurrent() const {
    return current_ < 0 ? 0 : (current_ >= Count() ? Count() - 1 : current_);
  }

  // Binary search of positions low..high. Find mode: the index of `key` or -1.
  // Insert mode: the position at which `key` belongs; an equal key throws.
  int32_t PartialBinSearch(int32_t low, int32_t high, Mode mode, std::string_view key) const {
    while (high >= low) {
      int32_t middle = (low + high) / 2;
      int order = CompareKeys(KeyAt(middle), key);
      if (order < 0) {
        low = middle + 1;
      } else if (order > 0) {
        high = middle - 1;
      } else {
        if (mode == Mode::kFind) return middle;
        throw SelvaneError(linked_list_errors::kDuplicateSearch);
      }
    }
    return mode == Mode::kInsert ? low : -1;
  }

  std::vector<std::unique_ptr<Item>> items_;
  int32_t current_ = 0;
  bool ordered_ = true;
};

}  // namespace selvane
