#pragma once
// The result rule of the items library: nothing throws on a value. A value is checked
// (IsValidValue) or taken (the setters, SetFromText, ReadStoredText) with a bool, false leaving
// the item as it was; what a value is refused for is the owner's to say. Only a broken contract
// throws std::logic_error: asking a kind for a default it does not have.
//
// The configuration item framework: TOVNConfigData and its value kinds (text, boolean, integer,
// date, time, integer set). Every setting and record field is one item; its owner (a record or
// manager) validates changes through it and learns from it whether it is modified.
// Items own nothing but what a kind says; they are not thread-safe (their owner serializes).
// What is the same for every instance of a class (caption, help, right name, item id, the texts
// of a boolean kind, default values) lives once per class: an item holds its values, its limits
// and one pointer to its class's ItemInfo.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/short_text.h"

namespace selvane {

// The right name of items that cannot be changed through the service.
inline constexpr std::string_view kNoRemote = "No Remote";

// What a concrete item class is called and how it is explained: its caption, its help text
// (a template, see ComposeHelpText), the right needed to change it remotely, its item id and,
// for an integer set, its member names. An item keeps a pointer to its ItemInfo, so each class
// defines it (and its member names) with static storage.
struct ItemInfo {
  std::string_view caption;
  std::string_view help;
  std::string_view required_right = kNoRemote;
  int32_t item_id = 0;
  std::span<const std::string_view> members = {};
};

// Builds a help text from its template: "¶" becomes CR LF LF, "↵" becomes CR LF, "{Min}" and
// "{Max}" become the given limits in decimal.
std::string ComposeHelpText(std::string_view help, int64_t min, int64_t max);

class TOVNConfigData {
 public:
  TOVNConfigData(const TOVNConfigData&) = delete;
  TOVNConfigData& operator=(const TOVNConfigData&) = delete;
  virtual ~TOVNConfigData() = default;

  std::string_view RequiredRight() const { return info_->required_right; }
  int32_t ItemId() const { return info_->item_id; }

  virtual bool IsModified() const = 0;
  virtual bool IsValid() const = 0;
  virtual std::string GetValueText() const = 0;
  // The help text built afresh from the item's current limits.
  virtual std::string GetHelpText() const;
  virtual std::string GetCaption() const;
  virtual void Commit() = 0;
  virtual void Revert() = 0;
  virtual void ApplyDefault() = 0;
  virtual void ResetToDefault() = 0;

  // The value as stored in a document attribute (the member name for integer sets).
  virtual std::string StoredText() const { return GetValueText(); }
  // Takes a value read from a document (after entity decoding where the document codes it);
  // false when the text is not a value of this kind. Does not commit.
  virtual bool ReadStoredText(std::string_view text) = 0;

 protected:
  // "info" has static storage.
  explicit TOVNConfigData(const ItemInfo& info) : info_(&info) {}
  const ItemInfo& Info() const { return *info_; }
  // The limits a help text's "{Min}" and "{Max}" stand for.
  virtual std::pair<int64_t, int64_t> HelpLimits() const { return {0, 0}; }

 private:
  const ItemInfo* info_;
};

// A text value of at most 255 bytes.
class TOVNStringItem : public TOVNConfigData {
 public:
  ShortText Value;
  ShortText CommittedValue;
  static constexpr std::string_view DefaultValue = {};
  int32_t MinLength = 0;
  int32_t MaxLength = 255;
  bool EmptyAllowed = false;

  bool IsModified() const override { return Value != CommittedValue; }
  bool IsValid() const override { return IsValidValue(Value); }
  std::string GetValueText() const override { return Value; }
  void Commit() override { CommittedValue = Value; }
  void Revert() override { Value = CommittedValue; }
  void ApplyDefault() override { Value = DefaultValue; }
  void ResetToDefault() override { Value = CommittedValue = DefaultValue; }
  bool ReadStoredText(std::string_view text) override;

  virtual bool IsValidValue(std::string_view candidate) const = 0;

 protected:
  using TOVNConfigData::TOVNConfigData;
  std::pair<int64_t, int64_t> HelpLimits() const override { return {MinLength, MaxLength}; }
};

// Printable 7-bit text: 0x21..0x7F, and the blank where allowed.
class TOVNAscii7StringItem : public TOVNStringItem {
 public:
  bool TrimBeforeCheck = false;
  bool SpacesAllowed = true;

  bool IsValidValue(std::string_view candidate) const override;

 protected:
  using TOVNStringItem::TOVNStringItem;
};

// A file path; when MustExist, a non-empty value must name an existing file.
class TOVNPathNameItem : public TOVNAscii7StringItem {
 public:
  bool MustExist = true;

  bool IsValidValue(std::string_view candidate) const override;

 protected:
  explicit TOVNPathNameItem(const ItemInfo& info);
};

// A folder path; a non-empty value must name an existing folder by its absolute path. No
// character rule.
class TOVNFolderNameItem : public TOVNStringItem {
 public:
  bool IsValidValue(std::string_view candidate) const override;

 protected:
  using TOVNStringItem::TOVNStringItem;
};

// A two-valued item with a text for each value.
class TOVNBooleanItem : public TOVNConfigData {
 public:
  bool Value = false;
  bool CommittedValue = false;
  static constexpr bool DefaultValue = false;

  // The texts of the two values; each boolean kind names its own.
  virtual std::string_view TrueText() const { return "1"; }
  virtual std::string_view FalseText() const { return "0"; }

  bool IsModified() const override { return Value != CommittedValue; }
  bool IsValid() const override { return true; }
  std::string GetValueText() const override {
    return std::string(Value ? TrueText() : FalseText());
  }
  void Commit() override { CommittedValue = Value; }
  void Revert() override { Value = CommittedValue; }
  void ApplyDefault() override { Value = DefaultValue; }
  void ResetToDefault() override { Value = CommittedValue = DefaultValue; }
  // True exactly when the text equals TrueText (case-sensitive).
  bool ReadStoredText(std::string_view text) override;

 protected:
  using TOVNConfigData::TOVNConfigData;
};

class TOVNOnOffItem : public TOVNBooleanItem {
 public:
  std::string_view TrueText() const override { return "On"; }
  std::string_view FalseText() const override { return "Off"; }

 protected:
  using TOVNBooleanItem::TOVNBooleanItem;
};

class TOVNYesNoItem : public TOVNBooleanItem {
 public:
  std::string_view TrueText() const override { return "Yes"; }
  std::string_view FalseText() const override { return "No"; }

 protected:
  using TOVNBooleanItem::TOVNBooleanItem;
};

class TOVNDeletedActiveItem : public TOVNBooleanItem {
 public:
  std::string_view TrueText() const override { return "Deleted"; }
  std::string_view FalseText() const override { return "Active"; }

 protected:
  using TOVNBooleanItem::TOVNBooleanItem;
};

class TOVNStandardGridItem : public TOVNBooleanItem {
 public:
  std::string_view TrueText() const override { return "Shared"; }
  std::string_view FalseText() const override { return "Standard"; }

 protected:
  using TOVNBooleanItem::TOVNBooleanItem;
};

class TOVNDayTaskItem : public TOVNBooleanItem {
 public:
  std::string_view TrueText() const override { return "Day"; }
  std::string_view FalseText() const override { return "Task"; }

 protected:
  using TOVNBooleanItem::TOVNBooleanItem;
};

// A 32-bit signed integer within [MinValue, MaxValue]; 0 also when ZeroAllowed ("not set").
class TOVNIntegerItem : public TOVNConfigData {
 public:
  int32_t Value = 0;
  int32_t CommittedValue = 0;
  static constexpr int32_t DefaultValue = 0;
  int32_t MinValue = INT32_MIN;
  int32_t MaxValue = INT32_MAX;
  bool ZeroAllowed = false;

  bool IsModified() const override { return Value != CommittedValue; }
  bool IsValid() const override { return IsValidValue(Value); }
  std::string GetValueText() const override { return std::to_string(Value); }
  void Commit() override { CommittedValue = Value; }
  void Revert() override { Value = CommittedValue; }
  void ApplyDefault() override { Value = DefaultValue; }
  void ResetToDefault() override { Value = CommittedValue = DefaultValue; }
  bool ReadStoredText(std::string_view text) override;

  virtual bool IsValidValue(int32_t candidate) const;
  // Whether Value + 1 is a valid value (a counter that may count on).
  bool NextIsValid() const { return Value < INT32_MAX && IsValidValue(Value + 1); }

 protected:
  using TOVNConfigData::TOVNConfigData;
  std::pair<int64_t, int64_t> HelpLimits() const override { return {MinValue, MaxValue}; }
};

// A packed date YYYYMMDD; its year within the years of MinValue and MaxValue.
class TOVNLongDateItem : public TOVNIntegerItem {
 public:
  bool IsValidValue(int32_t candidate) const override;

 protected:
  using TOVNIntegerItem::TOVNIntegerItem;
};

// A packed time of day HHMMSScc.
class TOVNLongTimeItem : public TOVNIntegerItem {
 public:
  bool IsValidValue(int32_t candidate) const override;

 protected:
  using TOVNIntegerItem::TOVNIntegerItem;
};

// An index into a fixed table of member names; stored by name.
class TOVNIntegerSetItem : public TOVNIntegerItem {
 public:
  // The member name of Value; empty when the item is not valid.
  virtual std::string GetValueName() const;
  // The member name of an index; empty when the index is not valid.
  virtual std::string GetMemberName(int32_t index) const;
  // The index of a member name (exact match), or -1.
  int32_t FindMember(std::string_view name) const;
  std::span<const std::string_view> Members() const { return Info().members; }

  std::string StoredText() const override { return GetValueName(); }
  // Looks the text up among the member names.
  bool ReadStoredText(std::string_view text) override;

 protected:
  // The member names are those of "info".
  explicit TOVNIntegerSetItem(const ItemInfo& info);
};

}  // namespace selvane
