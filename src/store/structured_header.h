#pragma once
// TZtStructuredHeader: the seven fields of block 0 (storage attribute file, first FAT block,
// free-list head, root folder, version). Every change is written through to the data stream at
// once. Owned by TZtStructuredStorage; one user at a time.

#include <cstdint>
#include <span>

#include "store/structured_stream.h"

namespace selvane {

// The seven fields of block 0, in file order.
struct ZtHeaderFields {
  int32_t attribute_first_block = 0;
  int32_t attribute_size = 0;
  int32_t first_fat_block = 0;
  int32_t free_list_head = 0;
  int32_t root_first_block = 0;
  int32_t root_size = 0;
  int32_t version = 0;
};

class TZtStructuredHeader {
 public:
  // "*stream" must outlive this object.
  explicit TZtStructuredHeader(TZtStructuredStream* stream) : stream_(stream) {}
  TZtStructuredHeader(const TZtStructuredHeader&) = delete;
  TZtStructuredHeader& operator=(const TZtStructuredHeader&) = delete;

  // Writes a new block 0: the signature, the spaces and seven zero fields, then the version.
  // Throws kCreateHeaderFailed when the data does not then hold exactly one block.
  void Create();
  // Reads block 0 and checks the signature (kLoadHeaderFailed) and the version
  // (kInvalidVersion). Writes nothing.
  void Load();

  // Whether the first block `block0` carries the signature and the version.
  static bool HasSignatureAndVersion(std::span<const uint8_t> block0);
  // Block 0 with `fields`: the signature, the spaces and the fields. REQUIRES: 1024 bytes.
  static void EncodeBlock(const ZtHeaderFields& fields, std::span<uint8_t> block0);

  int32_t AttributeFirstBlock() const { return fields_.attribute_first_block; }
  int32_t AttributeSize() const { return fields_.attribute_size; }
  int32_t FirstFatBlock() const { return fields_.first_fat_block; }
  int32_t FreeListHead() const { return fields_.free_list_head; }
  int32_t RootFirstBlock() const { return fields_.root_first_block; }
  int32_t RootSize() const { return fields_.root_size; }

  void SetAttributeFile(int32_t first_block, int32_t size);
  void SetAttributeSize(int32_t size);
  void SetFirstFatBlock(int32_t block);
  void SetFreeListHead(int32_t block);
  void SetRootFolder(int32_t first_block, int32_t size);
  void SetRootSize(int32_t size);

 private:
  void WriteField(std::size_t offset, int32_t value);
  void SetField(std::size_t offset, int32_t& field, int32_t value);

  TZtStructuredStream* stream_;
  ZtHeaderFields fields_;
};

}  // namespace selvane
