/*
 * Creates, reads and updates block 0 of the container: a signature, a run of padding bytes and
 * seven little-endian i32 fields, each at a fixed offset from zt_format. Create writes a whole
 * block with seven zero fields and then writes the version on its own. Load reads the block back,
 * checking the signature before the version, and fills fields_ without writing anything. Every
 * setter writes its four bytes into block 0 through the stream before it updates the in-memory
 * copy, so fields_ changes only after that write has returned.
 */
#include "store/structured_header.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "store/le_bytes.h"
#include "store/structured_storage_errors.h"
#include "store/structured_storage_format.h"

namespace selvane {

namespace fmt = zt_format;

// Only the signature, padding and field ranges are written; any other byte of `block0` keeps what
// it held, so callers pass a zeroed block.
void TZtStructuredHeader::EncodeBlock(const ZtHeaderFields& fields, std::span<uint8_t> block0) {
  std::copy(std::begin(fmt::kSignature), std::end(fmt::kSignature),
            block0.begin() + fmt::kSignatureOffset);
  std::fill_n(block0.begin() + fmt::kPaddingOffset, fmt::kPaddingLength, fmt::kPaddingByte);
  LeWriter::SetI32(block0, fmt::kAttributeFirstBlockOffset, fields.attribute_first_block);
  LeWriter::SetI32(block0, fmt::kAttributeSizeOffset, fields.attribute_size);
  LeWriter::SetI32(block0, fmt::kFirstFatBlockOffset, fields.first_fat_block);
  LeWriter::SetI32(block0, fmt::kFreeListOffset, fields.free_list_head);
  LeWriter::SetI32(block0, fmt::kRootFirstBlockOffset, fields.root_first_block);
  LeWriter::SetI32(block0, fmt::kRootSizeOffset, fields.root_size);
  LeWriter::SetI32(block0, fmt::kVersionOffset, fields.version);
}

void TZtStructuredHeader::Create() {
  // First the signature, the spaces and seven zero fields; the version is written after.
  std::array<uint8_t, fmt::kBlockSize> block{};
  // Default ZtHeaderFields are all zero, the version included; the real version follows through
  // SetField.
  EncodeBlock(ZtHeaderFields{}, block);
  bool created = false;
  try {
    stream_->Write(0, 0, block.data(), block.size());
    // A stream error is swallowed here, and so is a size other than exactly one block; both end as
    // kCreateHeaderFailed.
    created = stream_->Size() == fmt::kBlockSize;
  } catch (const EZtStructuredStorage&) {
    // Reported below in the header's own words.
  }
  if (!created) ThrowStorageError(zt_errors::kCreateHeaderFailed);
  fields_ = ZtHeaderFields{};
  // Going through SetField writes the version to block 0 and keeps fields_.version equal to it.
  SetField(fmt::kVersionOffset, fields_.version, fmt::kVersion);
}

bool TZtStructuredHeader::HasSignatureAndVersion(std::span<const uint8_t> block0) {
  // A short block is refused before any offset in it is read.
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
  // A short stream and a wrong signature share kLoadHeaderFailed; only a wrong version gets its
  // own error, with the found and the expected values.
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
  fields_.attribute_first_block = LeReader::GetI32(bytes, fmt::kAttributeFirstBlockOffset);
  fields_.attribute_size = LeReader::GetI32(bytes, fmt::kAttributeSizeOffset);
  fields_.first_fat_block = LeReader::GetI32(bytes, fmt::kFirstFatBlockOffset);
  fields_.free_list_head = LeReader::GetI32(bytes, fmt::kFreeListOffset);
  fields_.root_first_block = LeReader::GetI32(bytes, fmt::kRootFirstBlockOffset);
  fields_.root_size = LeReader::GetI32(bytes, fmt::kRootSizeOffset);
  fields_.version = version;
}

void TZtStructuredHeader::WriteField(std::size_t offset, int32_t value) {
  uint8_t bytes[4];
  // The value is encoded into a four-byte buffer and written at `offset` within block 0, the first
  // argument of Write.
  LeWriter::SetI32(bytes, 0, value);
  stream_->Write(0, static_cast<int64_t>(offset), bytes, sizeof bytes);
}

void TZtStructuredHeader::SetField(std::size_t offset, int32_t& field, int32_t value) {
  // The write comes first: when it throws, `field` keeps its old value and memory still matches
  // the data.
  WriteField(offset, value);
  field = value;
}

void TZtStructuredHeader::SetAttributeFile(int32_t first_block, int32_t size) {
  SetField(fmt::kAttributeFirstBlockOffset, fields_.attribute_first_block, first_block);
  SetField(fmt::kAttributeSizeOffset, fields_.attribute_size, size);
}

void TZtStructuredHeader::SetAttributeSize(int32_t size) {
  SetField(fmt::kAttributeSizeOffset, fields_.attribute_size, size);
}

void TZtStructuredHeader::SetFirstFatBlock(int32_t block) {
  SetField(fmt::kFirstFatBlockOffset, fields_.first_fat_block, block);
}

void TZtStructuredHeader::SetFreeListHead(int32_t block) {
  // Writing the current head again is skipped, so an unchanged free list costs no write.
  if (block != fields_.free_list_head)
    SetField(fmt::kFreeListOffset, fields_.free_list_head, block);
}

void TZtStructuredHeader::SetRootFolder(int32_t first_block, int32_t size) {
  SetField(fmt::kRootFirstBlockOffset, fields_.root_first_block, first_block);
  SetField(fmt::kRootSizeOffset, fields_.root_size, size);
}

void TZtStructuredHeader::SetRootSize(int32_t size) {
  SetField(fmt::kRootSizeOffset, fields_.root_size, size);
}

}  // namespace selvane
