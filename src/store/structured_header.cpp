#include "store/structured_header.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "store/le_bytes.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"

namespace selvane {

namespace fmt = zt_format;

void TZtStructuredHeader::Create() {
  std::array<uint8_t, fmt::kBlockSize> block{};
  std::copy(std::begin(fmt::kSignature), std::end(fmt::kSignature),
            block.begin() + fmt::kSignatureOffset);
  std::fill_n(block.begin() + fmt::kPaddingOffset, fmt::kPaddingLength, fmt::kPaddingByte);
  // The seven fields stay 0.
  try {
    stream_->Write(0, 0, block.data(), block.size());
    if (stream_->Size() != fmt::kBlockSize) ThrowStorageError(zt_errors::kCreateHeaderFailed);
  } catch (const EZtStructuredStorage&) {
    ThrowStorageError(zt_errors::kCreateHeaderFailed);
  }
  attribute_first_block_ = attribute_size_ = first_fat_block_ = 0;
  free_list_head_ = root_first_block_ = root_size_ = 0;
  version_ = 0;
  SetField(fmt::kVersionOffset, version_, fmt::kVersion);
}

bool TZtStructuredHeader::HasSignatureAndVersion(std::span<const uint8_t> block0) {
  if (block0.size() < static_cast<std::size_t>(fmt::kBlockSize)) return false;
  if (!std::equal(std::begin(fmt::kSignature), std::end(fmt::kSignature),
                  block0.begin() + fmt::kSignatureOffset)) {
    return false;
  }
  return LeReader::GetI32(block0, fmt::kVersionOffset) == fmt::kVersion;
}

void TZtStructuredHeader::Load() {
  std::array<uint8_t, fmt::kBlockSize> block{};
  stream_->Read(0, 0, block.data(), block.size());
  if (stream_->Size() < fmt::kBlockSize ||
      !std::equal(std::begin(fmt::kSignature), std::end(fmt::kSignature),
                  block.begin() + fmt::kSignatureOffset)) {
    ThrowStorageError(zt_errors::kLoadHeaderFailed);
  }
  std::span<const uint8_t> bytes(block);
  int32_t version = LeReader::GetI32(bytes, fmt::kVersionOffset);
  if (version != fmt::kVersion) {
    ThrowStorageError(zt_errors::kInvalidVersion, {version, fmt::kVersion});
  }
  attribute_first_block_ = LeReader::GetI32(bytes, fmt::kAttributeFirstBlockOffset);
  attribute_size_ = LeReader::GetI32(bytes, fmt::kAttributeSizeOffset);
  first_fat_block_ = LeReader::GetI32(bytes, fmt::kFirstFatBlockOffset);
  free_list_head_ = LeReader::GetI32(bytes, fmt::kFreeListOffset);
  root_first_block_ = LeReader::GetI32(bytes, fmt::kRootFirstBlockOffset);
  root_size_ = LeReader::GetI32(bytes, fmt::kRootSizeOffset);
  version_ = version;
}

void TZtStructuredHeader::WriteField(std::size_t offset, int32_t value) {
  uint8_t bytes[4];
  LeWriter::SetI32(bytes, 0, value);
  stream_->Write(0, static_cast<int64_t>(offset), bytes, sizeof bytes);
}

void TZtStructuredHeader::SetField(std::size_t offset, int32_t& field, int32_t value) {
  WriteField(offset, value);
  field = value;
}

void TZtStructuredHeader::SetAttributeFile(int32_t first_block, int32_t size) {
  SetField(fmt::kAttributeFirstBlockOffset, attribute_first_block_, first_block);
  SetField(fmt::kAttributeSizeOffset, attribute_size_, size);
}

void TZtStructuredHeader::SetAttributeSize(int32_t size) {
  SetField(fmt::kAttributeSizeOffset, attribute_size_, size);
}

void TZtStructuredHeader::SetFirstFatBlock(int32_t block) {
  SetField(fmt::kFirstFatBlockOffset, first_fat_block_, block);
}

void TZtStructuredHeader::SetFreeListHead(int32_t block) {
  if (block != free_list_head_) SetField(fmt::kFreeListOffset, free_list_head_, block);
}

void TZtStructuredHeader::SetRootFolder(int32_t first_block, int32_t size) {
  SetField(fmt::kRootFirstBlockOffset, root_first_block_, first_block);
  SetField(fmt::kRootSizeOffset, root_size_, size);
}

void TZtStructuredHeader::SetRootSize(int32_t size) {
  SetField(fmt::kRootSizeOffset, root_size_, size);
}

}  // namespace selvane
