#pragma once
// The whole-container check run when a container is loaded: every chain (free list, root
// folder, storage attribute file, and every entry of every folder, walked without recursion)
// must stay inside the FAT's regions, avoid FAT blocks, never loop nor cross another chain, and
// hold enough blocks for its size; every folder's entry list must be well formed
// (ParseFolderEntries). Blocks on no chain are allowed (they are merely unused).
// Throws EZtStructuredStorage on the first fault; reads only (through the FAT's stream).

#include "store/structured_fat.h"
#include "store/structured_header.h"

namespace selvane {

void CheckContainer(const TZtStructuredFAT& fat, const TZtStructuredHeader& header);

}  // namespace selvane
