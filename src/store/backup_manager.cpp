/*
 * Keeps the backup settings (folder, cycle length, backup at start) with the position in the
 * cycle, reads and writes them as a settings document, and copies the store file into the backup
 * folder. Each public operation ends in SetResult, which stores a code and a result text. Fail
 * first records the detail that SetResult puts into that text. A change made through the setters,
 * or a rotation of last_, sets modified_. A successful load or save clears it, and only a
 * successful save commits the items.
 */
#include "store/backup_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/text_routines.h"
#include "model/document.h"
#include "model/result_text.h"
#include "store/backup_format.h"

namespace selvane {
namespace {

namespace fmt = backup_format;

constexpr std::string_view kGroup = "Backup Manager";
constexpr std::string_view kStartUpSuffix = "0";

// An open file descriptor, closed when the object goes.
class FileDescriptor {
 public:
  // Takes ownership of fd. A negative value means nothing is held.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // fd_ is cleared before closing, so the destructor never closes it a second time. The return
  // value lets the caller notice a failed close, which can report a delayed write error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string SystemMessage() { return std::strerror(errno); }

}  // namespace

bool TOVNBackupManager::SetFolder(std::string_view folder) {
  // modified_ is set only on a real change. The value is stored even when invalid, and the
  // validity is returned.
  if (Folder.Value != folder) modified_ = true;
  Folder.Value = folder;
  return Folder.IsValid();
}

bool TOVNBackupManager::SetCycle(int32_t cycle) {
  if (Cycle.Value != cycle) modified_ = true;
  Cycle.Value = cycle;
  return Cycle.IsValid();
}

bool TOVNBackupManager::SetOnStart(bool on) {
  if (OnStart.Value != on) modified_ = true;
  OnStart.Value = on;
  return true;
}

// Returns SetResult's value, which is true only for code 0.
bool TOVNBackupManager::Fail(int32_t code, std::string_view detail) {
  stream_error_ = CutText(detail);
  return SetResult(code);
}

bool TOVNBackupManager::BackupStore(const std::string& storePath, bool startUp) {
  // Clears any earlier result, so a success returns with code 0 and its text.
  SetResult(0);
  store_path_ = storePath;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(storePath, ignored)) {
    return Fail(kBackupResultMissingStore, storePath);
  }
  std::string suffix(kStartUpSuffix);
  if (!startUp) {
    // Cycles last_ through 1 to Cycle. With Cycle 3 it goes 1, 2, 3, 1. A stored value out of
    // range, such as 0 or 5, restarts at 1. A start-up backup always uses suffix "0" and leaves
    // last_ alone.
    last_ = last_ < 1 || last_ >= Cycle.Value ? 1 : last_ + 1;
    modified_ = true;
    suffix = std::to_string(last_);
  }
  const std::string fileName = std::filesystem::path(storePath).filename().string();
  last_backup_path_ = JoinPath(Folder.Value, JoinExtension(fileName, suffix));
  // A backup file is replaced, never written over: it may be a link to a store file.
  if (::unlink(last_backup_path_.c_str()) != 0 && errno != ENOENT) {
    return Fail(kBackupResultBackupError, SystemMessage());
  }
  // The store file is only ever replaced whole, never changed in place, so a link to it keeps
  // its contents as they are now.
  if (!startUp && ::link(storePath.c_str(), last_backup_path_.c_str()) == 0) {
    FileDescriptor folder(::open(Folder.Value.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Syncing the folder makes the new directory entry durable.
    if (folder.get() < 0 || ::fsync(folder.get()) != 0) {
      return Fail(kBackupResultBackupError, SystemMessage());
    }
    return true;
  }
  FileDescriptor source(::open(storePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return Fail(kBackupResultSourceError, SystemMessage());
  // O_EXCL works because the target was just unlinked. If the name reappeared in between, the open
  // fails rather than writing into it.
  FileDescriptor backup(
      ::open(last_backup_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (backup.get() < 0) return Fail(kBackupResultBackupError, SystemMessage());

  // If the size lookup fails, the error_code overload returns the all-ones value. That value never
  // matches the copied count, so the copy is reported incomplete.
  const auto size = std::filesystem::file_size(storePath, ignored);
  std::array<char, 1 << 16> buffer{};
  uintmax_t copied = 0;
  for (;;) {
    const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
    if (got < 0) return Fail(kBackupResultCopyError, SystemMessage());
    if (got == 0) break;
    // write may take fewer bytes than asked, so the loop repeats until this chunk is fully
    // written.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          ::write(backup.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) return Fail(kBackupResultCopyError, SystemMessage());
      done += put;
    }
    copied += static_cast<uintmax_t>(got);
  }
  if (copied != size) return Fail(kBackupResultCopyError, "Incomplete Copy");
  // The backup counts as done only once its data is synced and the close succeeded.
  if (::fsync(backup.get()) != 0 || !backup.Close()) {
    return Fail(kBackupResultCopyError, SystemMessage());
  }
  return true;
}

bool TOVNBackupManager::IsModified() const {
  // modified_ records setter changes and cycle rotation. Each item also reports changes of its
  // own.
  return modified_ || Folder.IsModified() || Cycle.IsModified() || OnStart.IsModified();
}

bool TOVNBackupManager::LoadFromStream(std::istream& in, TOVNEditList* directory) {
  try {
    ReadDocument(in, directory);
  } catch (const std::exception& e) {
    return Fail(kBackupResultStreamError, e.what());
  }
  // modified_ is cleared only after the whole document was read. A failure leaves it unchanged,
  // though items read before the failure keep their new values.
  modified_ = false;
  return SetResult(0);
}

void TOVNBackupManager::ReadDocument(std::istream& in, TOVNEditList* directory) {
  DocumentRoot root(fmt::kRoot, fmt::kRootCodes);
  DocumentSection general;
  bool folderRead = false;
  bool cycleRead = false;
  bool startupRead = false;
  // The root's attributes.
  const auto rootAttribute = [&](const std::string& name, const std::string& value) {
    return name == fmt::kVersion && ReadItem(Version, value);
  };
  const bool declared =
      ReadDocumentLines(in, fmt::kDeclarationCodes, [&](const DocumentElement& e) {
        // Lines the root accepts are consumed here. Its only known attribute is the version.
        if (root.Read(e, rootAttribute)) return;
        if (e.name != fmt::kGeneral || e.closing) throw SelvaneError(fmt::kUnknownElement);
        // The General element is opened through a DocumentSection, with kSecondGeneral as the
        // error it is given.
        general.Open(fmt::kSecondGeneral);
        ReadAttributes(e.attributes, fmt::kBadGeneral,
                       [&](const std::string& name, const std::string& value) {
                         auto read = [&](TOVNConfigData& item, bool& seen, bool freeText) {
                           if (!ReadItem(item, value, freeText)) return false;
                           seen = true;
                           // Each item is entered into the edit list as soon as it is read.
                           if (directory != nullptr) AddEditItem(*directory, kGroup, name, item);
                           return true;
                         };
                         // Only Folder is read as free text.
                         if (name == fmt::kFolder) return read(Folder, folderRead, true);
                         if (name == fmt::kCycle) return read(Cycle, cycleRead, false);
                         if (name == fmt::kStartup) return read(OnStart, startupRead, false);
                         // Last is optional: no flag tracks it, so a document without it keeps the
                         // current last_.
                         if (name == fmt::kLast) return ParseInt32(value, last_);
                         // An unknown attribute name returns false.
                         return false;
                       });
      });
  // The document counts as complete only when the root is complete, General was opened, and
  // Folder, Cycle and Startup were each read.
  if (!declared || !root.Complete() || !general.Opened() || !folderRead || !cycleRead ||
      !startupRead) {
    throw SelvaneError(fmt::kIncomplete);
  }
}

bool TOVNBackupManager::SaveToStream(std::ostream& out, TOVNEditList* directory) {
  try {
    DocumentWriter writer(out);
    // The version written is the next one. Version.Commit below makes it current only after the
    // whole write succeeded.
    const std::string version = Version.NextVersionText();
    writer.Begin(fmt::kComment);
    writer.Attribute(fmt::kVersion, version).Open(fmt::kRoot);
    writer.Item(fmt::kFolder, Folder, true)
        .Item(fmt::kStartup, OnStart)
        .Item(fmt::kCycle, Cycle)
        .Attribute(fmt::kLast, last_)
        .Empty(fmt::kGeneral, 1);
    writer.Close(fmt::kRoot);
    writer.Finish();
  } catch (const std::exception& e) {
    return Fail(kBackupResultStreamError, e.what());
  }
  // Registration and commits happen only after the writer finished without throwing. A failed save
  // leaves every item and modified_ as they were.
  if (directory != nullptr) Register(*directory);
  Folder.Commit();
  Cycle.Commit();
  OnStart.Commit();
  Version.Commit();
  modified_ = false;
  return SetResult(0);
}

void TOVNBackupManager::Register(TOVNEditList& directory) {
  AddEditItem(directory, kGroup, fmt::kFolder, Folder);
  AddEditItem(directory, kGroup, fmt::kStartup, OnStart);
  AddEditItem(directory, kGroup, fmt::kCycle, Cycle);
}

bool TOVNBackupManager::SetResult(int32_t code) {
  result_code_ = code;
  std::string message;
  switch (code) {
    case 0:
      message = kOperationSuccessful;
      break;
    case kBackupResultMissingStore:
      message = "Unable To Locate " + store_path_;
      break;
    case kBackupResultStreamError:
      message = "Backup Manager Stream Error - " + stream_error_;
      break;
    case kBackupResultSourceError:
      message = "Source Stream Error = " + stream_error_;
      break;
    case kBackupResultBackupError:
      message = "Backup Stream Error = " + stream_error_;
      break;
    case kBackupResultCopyError:
      message = "Stream Copy Error = " + stream_error_;
      break;
    default:
      message = kUndefinedErrorCondition;
  }
  result_text_ = ComposeResultText(code, message);
  // Only code 0 counts as success. Any code not listed gets the undefined-condition text.
  return code == 0;
}

}  // namespace selvane
