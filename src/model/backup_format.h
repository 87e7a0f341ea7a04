#pragma once
// The backup manager document: element and attribute names and the reader's detail codes.
// Constants only; the reader and writer live in backup_manager.cpp.
//
// The document, one element per line:
//   <?xml version="1.0"?>
//   <!-- SelvaneScheduler Backup Manager -->
//   <VNBackupManager Version="..">
//    <General Folder=".." Startup=".." Cycle=".." Last=".."/>
//   </VNBackupManager>

#include <string_view>

#include "model/document.h"

namespace selvane::backup_format {

inline constexpr std::string_view kComment = "SelvaneScheduler Backup Manager";

inline constexpr std::string_view kRoot = "VNBackupManager";
inline constexpr std::string_view kVersion = "Version";

inline constexpr std::string_view kGeneral = "General";
inline constexpr std::string_view kFolder = "Folder";
inline constexpr std::string_view kStartup = "Startup";
inline constexpr std::string_view kCycle = "Cycle";
inline constexpr std::string_view kLast = "Last";

// Reader detail codes, the StreamError of result 20.
inline constexpr DeclarationCodes kDeclarationCodes{"PBMX0", "PBMX1"};
inline constexpr DocumentRoot::Codes kRootCodes{"PBMK1", "PBMK2", "PBMK3", "PBMK4", "PBMK5"};
inline constexpr const char* kSecondGeneral = "PBMG1";
inline constexpr const char* kBadGeneral = "PBMG2";
inline constexpr const char* kUnknownElement = "PBM99";
inline constexpr const char* kIncomplete = "PBMXX";

}  // namespace selvane::backup_format
