#pragma once
// TZtStructuredHeader: the seven fields of block 0 (storage attribute file, first FAT block,
// free-list head, root folder, version). Every change is written through to the data stream at
// once. Owned by TZtStructuredStorage; one user at a time.

#include <cstdint>
#include <span>

#include "store/structured_stream.h"

namespace selvane {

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

  int32_t AttributeFirstBlock() const { return attribute_first_block_; }
  int32_t AttributeSize() const { return attribute_size_; }
  int32_t FirstFatBlock() const { return first_fat_block_; }
  int32_t FreeListHead() const { return free_list_head_; }
  int32_t RootFirstBlock() const { return root_first_block_; }
  int32_t RootSize() const { return root_size_; }
  int32_t Version() const { return version_; }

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
  int32_t attribute_first_block_ = 0;
  int32_t attribute_size_ = 0;
  int32_t first_fat_block_ = 0;
  int32_t free_list_head_ = 0;
  int32_t root_first_block_ = 0;
  int32_t root_size_ = 0;
  int32_t version_ = 0;
};

}  // namespace selvane
