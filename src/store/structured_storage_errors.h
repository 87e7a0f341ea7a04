/*
 * Callers take a text from zt_errors and pass it to ThrowStorageError with one argument per
 * placeholder. ThrowStorageError then raises EZtStructuredStorage carrying the filled text.
 * FormatArg keeps those calls short: its implicit constructors let a single brace list mix texts
 * and numbers, as in ThrowStorageError(kBlockOutOfRange, {block, chain}). An argument holds only a
 * view of its text, so it should not outlive the call it is written in.
 */
#pragma once
// EZtStructuredStorage, the error every container operation raises, and every text it carries,
// in one place: the container's own texts first, then the failures of the data file and its
// stream, the refusals of malformed files and the refusals of misuse.
// FormatText fills "%s", "%d" and "%x" (upper-case hexadecimal) placeholders in order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/error.h"

namespace selvane {

// All container failures, including the internal consistency checks whose texts begin with a
// class name (one type lets callers catch them all).
class EZtStructuredStorage : public SelvaneError {
 public:
  // The text goes to SelvaneError unchanged; by the time it arrives here its placeholders are
  // already filled.
  explicit EZtStructuredStorage(const std::string& text) : SelvaneError(text) {}
};

// One argument of FormatText: a text, or a number shown in decimal or hexadecimal.
class FormatArg {
 public:
  FormatArg(std::string_view text) : text_(text), number_(0), is_number_(false) {}  // NOLINT
  // Views the caller's string without copying it; a temporary string passed here lives to the end
  // of the full expression, which covers the ThrowStorageError call it is written in.
  FormatArg(const std::string& text) : FormatArg(std::string_view(text)) {}         // NOLINT
  FormatArg(const char* text) : FormatArg(std::string_view(text)) {}                // NOLINT
  // text_ stays an empty view for numbers; is_number_ records which of the two members holds the
  // value.
  FormatArg(int64_t number) : number_(number), is_number_(true) {}                  // NOLINT
  // Gives int an exact match, so an int argument, a literal 0 included, is not ambiguous between
  // the int64_t and const char* constructors.
  FormatArg(int32_t number) : FormatArg(static_cast<int64_t>(number)) {}            // NOLINT
  std::string Text(char conversion) const;

 private:
  // Not owned: it points into the caller's text.
  std::string_view text_;
  int64_t number_;
  bool is_number_;
};

// Takes the same pattern and arguments as ThrowStorageError, but returns the filled text instead
// of throwing it.
std::string FormatText(std::string_view pattern, std::initializer_list<FormatArg> args);

// Throws EZtStructuredStorage with `pattern` filled from `args`.
[[noreturn]] void ThrowStorageError(std::string_view pattern,
                                    std::initializer_list<FormatArg> args = {});

namespace zt_errors {
// Header and loading.
inline constexpr const char* kCreateHeaderFailed = "Failed to create structured storage header.";
// Texts without placeholders, like this one, are thrown with the default empty argument list.
inline constexpr const char* kLoadHeaderFailed = "Failed to load header.";
// Two %x arguments in order: the version found, then the expected one, both printed in upper-case
// hexadecimal.
inline constexpr const char* kInvalidVersion = "Invalid version (%x, expected %x).";
inline constexpr const char* kAlreadyInitialized = "Already initialized";
inline constexpr const char* kDestroyed = "Structured storage is already destroyed";
// FAT.
inline constexpr const char* kAllocateInternal = "TZtStructuredFAT.AllocateBlock: internal error";
inline constexpr const char* kNotLastInChain =
    "TZtStructuredStorage: Block %d is not last in a FAT chain.";
// Objects.
inline constexpr const char* kResolveOffset =
    "TZtStructuredStorage: Failed to resolve offset %d inside chain %d.";
// Takes a number, then the file name.
inline constexpr const char* kSeekBeforeStart =
    "TZtStructuredStorage: Trying to seek before the first byte (%d) in file %s.";
// Takes three arguments in this order: two numbers, then the file name.
inline constexpr const char* kSeekPastEnd =
    "TZtStructuredStorage: Trying to seek past the end of file (%d; %d) in file %s.";
inline constexpr const char* kUpdateSizeUnknown =
    "TZtStructuredStorage: Trying to update size for unexistent file %s";
// Folders and paths.
inline constexpr const char* kInvalidFolderName = "TZtStructuredStorage: Invalid folder name %s";
inline constexpr const char* kResultNotAssigned = "TZtStructuredStorage: Result is not assigned";
inline constexpr const char* kAccessCountBelowZero =
    "TZtStructuredStorage: Trying do decrement access count for folder %s below 0.";
// Takes two texts, printed on either side of "<>".
inline constexpr const char* kFolderInsertion =
    "TZtStructuredStorage: Folder insertion problem; %s <> %s.";
// Takes two texts, printed as one path with "/" between the first and the second.
inline constexpr const char* kFolderAlreadyCached =
    "TZtStructuredStorage: Folder %s/%s is already stored in the cache.";
inline constexpr const char* kFolderNotCached =
    "TZtStructuredStorage: Folder %s is not stored in the cache.";
inline constexpr const char* kEmptyEntryName = "Trying to access entry with empty name";
inline constexpr const char* kRelativePath = "Relative paths are not supported: %s";
// Operations.
inline constexpr const char* kOpenEmptyName = "Trying to open file with empty name";
inline constexpr const char* kFileMissing = "File %s doesn't exist.";
inline constexpr const char* kDifferentAttributes =
    "Entry %s already exists with different attributes.";
inline constexpr const char* kFolderExists = "Folder %s already exists";
inline constexpr const char* kCreateFolderFailed = "Failed to create folder %s";
inline constexpr const char* kDeleteAllFailed =
    "TZtStructuredFolder.DeleteAll: Failed to delete %s";
inline constexpr const char* kSourceFolderMissing = "Source folder %s does not exist";
inline constexpr const char* kSourceObjectMissing = "Source object %s does not exist";
inline constexpr const char* kDestinationExists = "Destination object %s already exists";
inline constexpr const char* kDetachFailed = "Failed to detach entry %s";
inline constexpr const char* kRenameFailed = "Failed to rename entry %s";
// The first %s follows the class name; the attribute file's own name comes second.
inline constexpr const char* kCreateAttributesFailed =
    "TZtStructuredStorage(%s): Failed to create attribute file %s.";
// Unlike kFileMissing, it puts the name in single quotes.
inline constexpr const char* kInfoObjectMissing = "File '%s' does not exist.";

// The data file and its stream.
inline constexpr const char* kCannotOpenFile = "Cannot open file \"%s\". %s";
// Like kCannotOpenFile, the file name sits in double quotes and the second %s follows the period
// as a sentence of its own.
inline constexpr const char* kCannotCreateFile = "Cannot create file \"%s\". %s";
// TZtStructuredStream::Read and Write raise these two, without arguments, for a negative block or
// offset.
inline constexpr const char* kReadError = "Stream read error";
inline constexpr const char* kWriteError = "Stream write error";
// These two have the same two-text shape as kCannotCreateFile.
inline constexpr const char* kReplaceFailed = "Cannot replace file \"%s\". %s";
inline constexpr const char* kFolderFlushFailed = "Cannot flush the folder of \"%s\" to disk. %s";
// Malformed containers.
inline constexpr const char* kBadFirstFatBlock =
    "TZtStructuredStorage: Invalid first FAT block %d (expected 1).";
// kBadFirstFatBlock expects 1 because zt_format::kFirstFatBlock is 1; this text takes only the
// block, while kBlockOutOfRange takes the block and then its chain.
inline constexpr const char* kFatBlockOutOfRange =
    "TZtStructuredStorage: Block %d is out of range.";
inline constexpr const char* kBlockOutOfRange =
    "TZtStructuredStorage: Block %d in chain %d is out of range.";
// The order here is chain first, then block, the reverse of kBlockOutOfRange.
inline constexpr const char* kChainCrossed =
    "TZtStructuredStorage: FAT chain %d loops or crosses another chain at block %d.";
// Takes the chain, then the size.
inline constexpr const char* kChainTooShort =
    "TZtStructuredStorage: FAT chain %d is too short for size %d.";
// Takes a number, then the name of what has that size.
inline constexpr const char* kSizeOutOfRange =
    "TZtStructuredStorage: Size %d of %s is out of range.";
// Takes the folder name, then a text describing the problem; the pattern adds the closing period.
inline constexpr const char* kFolderMalformed = "TZtStructuredStorage: Folder %s is malformed: %s.";
inline constexpr const char* kAttributesMalformed =
    "TZtStructuredStorage: Attribute file of %s is malformed.";
// Misuse.
inline constexpr const char* kNotInitialized = "Structured storage is not initialized";
// The misuse texts take a name where they have %s; the two compact texts take no arguments.
inline constexpr const char* kReadOnlyFile =
    "TZtStructuredStorage: File %s is open for reading only.";
inline constexpr const char* kNameTooLong = "TZtStructuredStorage: Name %s is too long.";
inline constexpr const char* kMoveIntoItself =
    "TZtStructuredStorage: Cannot move folder %s into itself.";
inline constexpr const char* kMoveReadOnly =
    "TZtStructuredStorage: Cannot move %s in a container opened for reading only.";
inline constexpr const char* kCompactReadOnly =
    "TZtStructuredStorage: Cannot compact a container opened for reading only.";
inline constexpr const char* kCompactWithOpenFiles =
    "TZtStructuredStorage: Cannot compact while files are open.";
}  // namespace zt_errors

}  // namespace selvane
