#pragma once
// The byte layout of the structured-storage container file: block size, header
// offsets, FAT geometry, folder-entry and attribute-file layout. Constants and offsets only; the
// readers and writers that use them are in structured_*.cpp beside this file.
// All integers in the file are little-endian.

#include <cstddef>
#include <cstdint>

namespace selvane::zt_format {

// Blocks: block n starts at byte n * kBlockSize.
inline constexpr int32_t kBlockSize = 1024;

// Header (block 0).
inline constexpr std::size_t kSignatureOffset = 0;
inline constexpr std::size_t kSignatureLength = 28;
// "ZtStructuredStorage file", CR, LF, 26, 0.
inline constexpr unsigned char kSignature[kSignatureLength] = {
    'Z', 't', 'S', 't', 'r', 'u', 'c', 't', 'u', 'r', 'e', 'd', 'S', 't',
    'o', 'r', 'a', 'g', 'e', ' ', 'f', 'i', 'l', 'e', 13,  10,  26,  0};
inline constexpr std::size_t kPaddingOffset = 28;
inline constexpr std::size_t kPaddingLength = 968;
inline constexpr unsigned char kPaddingByte = ' ';
inline constexpr std::size_t kAttributeFirstBlockOffset = 996;
inline constexpr std::size_t kAttributeSizeOffset = 1000;
inline constexpr std::size_t kFirstFatBlockOffset = 1004;
inline constexpr std::size_t kFreeListOffset = 1008;
inline constexpr std::size_t kRootFirstBlockOffset = 1012;
inline constexpr std::size_t kRootSizeOffset = 1016;
inline constexpr std::size_t kVersionOffset = 1020;
inline constexpr int32_t kVersion = 0x01000200;  // bytes 00 02 00 01

// FAT: FAT block k stands at block kFirstFatBlock + kRegionBlocks * k and holds
// kFatEntriesPerBlock i32 entries; entry i (1..256, at byte (i - 1) * kFatEntrySize) belongs to
// block (FAT block + i). An entry is the next block of the chain, 0 for the last block.
inline constexpr int32_t kFirstFatBlock = 1;
inline constexpr int32_t kFatEntriesPerBlock = 256;
inline constexpr int32_t kRegionBlocks = 257;  // the FAT block and its 256 blocks
inline constexpr int32_t kFatEntrySize = 4;
inline constexpr int32_t kEndOfChain = 0;
inline constexpr int32_t kNoFreeBlock = 0;  // header free-list head when the list is empty

// Folder content: entries, then a u16 0. An entry is a u16 name length (1..65535; 0 ends the
// list), the name's bytes, then three i32: flags, first block, size.
inline constexpr std::size_t kEntryNameLengthSize = 2;
inline constexpr std::size_t kEntryFieldsSize = 12;  // flags, first block, size after the name
inline constexpr std::size_t kEntryListEndSize = 2;
inline constexpr std::size_t kMaxNameLength = 65535;
inline constexpr int32_t kEmptyFolderSize = 2;  // just the closing u16 0
inline constexpr int32_t kFlagFolder = 1;       // bit 0
inline constexpr int32_t kFlagAttributes = 2;   // bit 1
inline constexpr int32_t kKnownFlags = kFlagFolder | kFlagAttributes;

// Attribute file: pairs of texts, each an i32 length and that many bytes, name first and value
// second, ended by a name of length 0. A file of size 0 holds no pairs.

}  // namespace selvane::zt_format
