#pragma once
// The compacted copy of a container, as Compact writes it: the same folders, files and
// attribute files (the storage attribute file included) with nothing unused. Blocks are handed
// out in order from block 2 (the root folder first, then the storage attribute file, then the
// tree depth first, each folder's entries in entry order), so every chain is contiguous apart
// from the FAT blocks it steps over; the rest of the last region is the free list in ascending
// order, as tidying would leave it. The copy is written front to back in large pieces.
// Reads the source from `image` (its data bytes) through its FAT; no recursion.

#include <cstdint>
#include <span>

#include "store/data_stream.h"
#include "store/structured_fat.h"
#include "store/structured_header.h"

namespace selvane {

// Writes the compacted copy of the container whose data is `image`, with table `fat` and
// header `header`, to `out`, which must be empty. Throws EZtStructuredStorage.
void WriteCompactedContainer(const TZtStructuredFAT& fat, const TZtStructuredHeader& header,
                             std::span<const uint8_t> image, DataStream& out);

}  // namespace selvane
