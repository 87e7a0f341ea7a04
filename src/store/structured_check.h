#pragma once
// The whole-container check run when a container is loaded: every chain (free list, root
// folder, storage attribute file, and every entry of every folder, walked without recursion)
// must stay inside the FAT's regions, avoid FAT blocks, never loop nor cross another chain, and
// hold enough blocks for its size; every folder's entry list must be well formed
// (ParseFolderEntries). Blocks on no chain are allowed (they are merely unused).
// Throws EZtStructuredStorage on the first fault; reads only.

#include "store/structured_fat.h"
#include "store/structured_header.h"
#include "store/structured_stream.h"

namespace selvane {

void CheckContainer(const TZtStructuredFAT& fat, const TZtStructuredHeader& header,
                    TZtStructuredStream& stream);

// Number of blocks an object of `size` bytes owns: max(1, ((size - 1) div 1024) + 1).
int32_t BlocksForSize(int64_t size);

// The first `size` bytes of the chain from `first_block`; throws kResolveOffset when the chain
// is shorter. Reads runs of physically consecutive blocks at once.
std::vector<uint8_t> ReadChain(const TZtStructuredFAT& fat, TZtStructuredStream& stream,
                               int32_t first_block, int32_t size);

}  // namespace selvane
