#pragma once
// TZtStructuredFileInfo: the attributes of one stored object, kept in its attribute file (the
// entry of the same name with the attribute flag; for the root "/", the storage attribute
// file). Every call reads or rewrites that file through the container; used after the
// container has closed it raises "Structured storage is already destroyed".
// ParseAttributes and EncodeAttributes are the one reader and writer of attribute-file bytes.
// One user at a time, like the container.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvane {

class TZtStructuredStorage;

using ZtAttributes = std::vector<std::pair<std::string, std::string>>;

// Name/value pairs from attribute-file bytes; an empty file holds none. Lengths that are
// negative or run past the bytes raise kAttributesMalformed naming `path`.
ZtAttributes ParseAttributes(std::span<const uint8_t> bytes, std::string_view path);
std::vector<uint8_t> EncodeAttributes(const ZtAttributes& attributes);

class TZtStructuredFileInfo {
 public:
  TZtStructuredFileInfo(const TZtStructuredFileInfo&) = delete;
  TZtStructuredFileInfo& operator=(const TZtStructuredFileInfo&) = delete;
  ~TZtStructuredFileInfo();

  // The object's path as given to FileInfo ("\" read as "/").
  const std::string& Path() const { return path_; }

  // All pairs in stored order.
  ZtAttributes Attributes();
  // The value of attribute `name` (without regard to case); empty when there is none.
  std::string Attribute(std::string_view name);
  // Adds or replaces an attribute, creating the attribute file when the object has none.
  void SetAttribute(std::string_view name, std::string_view value);

 private:
  friend class TZtStructuredStorage;
  // "*owner" tells this object when it closes.
  TZtStructuredFileInfo(TZtStructuredStorage* owner, std::string path)
      : owner_(owner), path_(std::move(path)) {}
  TZtStructuredStorage& Owner() const;

  TZtStructuredStorage* owner_;
  std::string path_;
};

}  // namespace selvane
