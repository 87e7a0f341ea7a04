/*
 * Reads and writes attribute-file bytes as a list of length-prefixed name and value strings, ended
 * by an empty name. It also routes a stored object's attribute calls through its owning container.
 * SetAttribute reads the whole list, changes one pair and writes the whole list back.
 */
#include "store/structured_file_info.h"

#include <algorithm>

#include "store/le_bytes.h"
#include "store/structured_storage.h"
#include "store/structured_storage_errors.h"
#include "store/zt_names.h"

namespace selvane {

ZtAttributes ParseAttributes(std::span<const uint8_t> bytes, std::string_view path) {
  ZtAttributes attributes;
  if (bytes.empty()) return attributes;
  LeReader reader(bytes);
  auto read_text = [&](std::string& text) {
    int32_t length;
    if (!reader.ReadI32(length) || length < 0 ||
        !reader.ReadBytes(static_cast<std::size_t>(length), text)) {
      ThrowStorageError(zt_errors::kAttributesMalformed, {path});
    }
  };
  for (;;) {
    std::string name, value;
    read_text(name);
    // A zero-length name ends the list, and no value is read after it.
    if (name.empty()) break;
    read_text(value);
    attributes.emplace_back(std::move(name), std::move(value));
  }
  return attributes;
}

std::vector<uint8_t> EncodeAttributes(const ZtAttributes& attributes) {
  std::vector<uint8_t> bytes;
  LeWriter writer(&bytes);
  for (const auto& [name, value] : attributes) {
    if (name.empty()) continue;  // an empty name would end the list
    writer.PutI32(static_cast<int32_t>(name.size()));
    writer.PutBytes(name);
    writer.PutI32(static_cast<int32_t>(value.size()));
    writer.PutBytes(value);
  }
  // The empty name that ends the list.
  writer.PutI32(0);
  return bytes;
}

TZtStructuredFileInfo::~TZtStructuredFileInfo() {
  if (owner_ != nullptr) owner_->ForgetInfo(this);
}

TZtStructuredStorage& TZtStructuredFileInfo::Owner() const {
  // A null owner means the container no longer serves this object.
  if (owner_ == nullptr) ThrowStorageError(zt_errors::kDestroyed);
  return *owner_;
}

ZtAttributes TZtStructuredFileInfo::Attributes() { return Owner().ReadAttributes(path_); }

std::string TZtStructuredFileInfo::Attribute(std::string_view name) {
  for (auto& [n, v] : Attributes()) {
    // The first match wins; names are compared with SameName.
    if (SameName(n, name)) return v;
  }
  return {};
}

void TZtStructuredFileInfo::SetAttribute(std::string_view name, std::string_view value) {
  if (name.empty()) ThrowStorageError(zt_errors::kEmptyEntryName);
  TZtStructuredStorage& owner = Owner();
  ZtAttributes attributes = owner.ReadAttributes(path_);
  auto it = std::find_if(attributes.begin(), attributes.end(),
                         [&](const auto& pair) { return SameName(pair.first, name); });
  // An existing attribute keeps its place and the spelling of its name, and only its value
  // changes; a new one goes at the end.
  if (it != attributes.end()) {
    it->second = std::string(value);
  } else {
    attributes.emplace_back(std::string(name), std::string(value));
  }
  owner.WriteAttributes(path_, attributes);
}

}  // namespace selvane
