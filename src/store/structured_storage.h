#pragma once
// The structured-storage container: a small file system of nested folders and byte
// files inside one data file (or a caller's stream), addressed by absolute paths such as
// "/Queues/Q1.QDF" ("\" reads as "/"; names compare without regard to case).
//
// TZtStructuredStorage owns the data stream when it opened the file itself (a caller's stream
// must outlive it), the block stream, the header, the FAT, the root folder, the folder cache
// and the lists of handed-out streams and file-info objects; it implements
// IZtStructuredStorage. Stored bytes, the FAT and the header are written through as they
// change; a folder, once loaded, stays in the cache until the container closes, and a change to
// its entries only marks it, to be written out once before Compact, DataSize and Close (all
// marked folders at once). A malformed file is
// refused when it is loaded, with EZtStructuredStorage, before anything is written.
// Not thread-safe: one thread at a time (in the daemon, its event loop's thread).
//
// How the store library reports failure, the one rule of every function in it: every failure is
// thrown as a SelvaneError subclass carrying its exact text, EZtStructuredStorage for the
// container, its data file and its copies (structured_storage_errors.h), EStoreJournal for the
// journal (store_journal.h); an error of the container met by the journal passes through as it is;
// only a programming error trips the byte helpers' bounds checks (std::out_of_range, le_bytes.h). A
// question (FileExists, IsStructuredStorage, a parse of outside bytes that says whether they hold a
// whole record) answers false instead. A function catches only a callee's error: to give it the
// text of its own operation, to tidy up before passing it on, or to swallow it in a destructor;
// none throws an error in order to catch it itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/data_stream.h"
#include "store/structured_fat.h"
#include "store/structured_file.h"
#include "store/structured_file_info.h"
#include "store/structured_folder.h"
#include "store/structured_header.h"
#include "store/structured_storage_errors.h"
#include "store/structured_stream.h"

namespace selvane {

// How Initialize opens the data file and how OpenFile opens a file inside the container.
//   kRead: read only. kWrite, kReadWrite: read and write (a data file opened for writing is
//   opened for reading and writing). kCreate: like kReadWrite, creating what is missing; an
//   existing data file or stored file is never truncated (the caller sets the size).
enum class ZtOpenMode { kRead, kWrite, kReadWrite, kCreate };

class IZtStructuredStorage {
 public:
  virtual ~IZtStructuredStorage() = default;

  // Name of the data file; empty when initialized from a stream.
  virtual std::string DataFile() const = 0;
  // Size of the data in bytes.
  virtual int64_t DataSize() = 0;
  // The attributes of the object at `path` ("/" for the storage attribute file).
  virtual std::unique_ptr<TZtStructuredFileInfo> FileInfo(std::string_view path) = 0;
  // Whether the file holds at least one block, the signature and version 0x01000200.
  virtual bool IsStructuredStorage(DataStream& stream) = 0;
  // Opens the data file; one shorter than 1024 bytes becomes a new container, any other is
  // loaded. "stream" must outlive the container.
  virtual void Initialize(const std::string& file_name, ZtOpenMode mode) = 0;
  virtual void Initialize(DataStream& stream) = 0;
  // A stream on a stored file, positioned at 0. Missing folders are created in every mode.
  virtual std::unique_ptr<TZtStructuredFile> OpenFile(std::string_view path, ZtOpenMode mode) = 0;
  // Creates the folder and any missing parents.
  virtual void CreateFolder(std::string_view path) = 0;
  // Renames or moves a file or folder, with its attribute file. The source folder and object
  // must exist and the destination must not; a folder cannot move inside itself. A missing
  // destination folder is created.
  virtual void Move(std::string_view old_path, std::string_view new_path) = 0;
  // Deletes a file, or a folder with everything in it; nothing happens when it is missing.
  virtual void Delete(std::string_view path) = 0;
  virtual bool FileExists(std::string_view path) = 0;
  virtual bool FolderExists(std::string_view path) = 0;
  // The names of the folder's ordinary files (or subfolders), in entry order; none when the
  // folder does not exist.
  virtual void FileNames(std::string_view folder_path, std::vector<std::string>& names) = 0;
  virtual void FolderNames(std::string_view folder_path, std::vector<std::string>& names) = 0;
  // True when the folder does not exist or has no entries (attribute files included).
  virtual bool IsFolderEmpty(std::string_view folder_path) = 0;
  // Rewrites the container without unused space.
  virtual void Compact() = 0;
};

class TZtStructuredStorage final : public IZtStructuredStorage {
 public:
  TZtStructuredStorage();
  TZtStructuredStorage(const TZtStructuredStorage&) = delete;
  TZtStructuredStorage& operator=(const TZtStructuredStorage&) = delete;
  // Closes; an error while tidying is swallowed here (call Close to see it).
  ~TZtStructuredStorage() override;

  std::string DataFile() const override { return data_file_; }
  // Size of the data in bytes, with every changed folder written out first (so that the bytes
  // can be read as they will stay).
  int64_t DataSize() override;
  std::unique_ptr<TZtStructuredFileInfo> FileInfo(std::string_view path) override;
  bool IsStructuredStorage(DataStream& stream) override;
  void Initialize(const std::string& file_name, ZtOpenMode mode) override;
  void Initialize(DataStream& stream) override;
  std::unique_ptr<TZtStructuredFile> OpenFile(std::string_view path, ZtOpenMode mode) override;
  void CreateFolder(std::string_view path) override;
  void Move(std::string_view old_path, std::string_view new_path) override;
  void Delete(std::string_view path) override;
  bool FileExists(std::string_view path) override;
  bool FolderExists(std::string_view path) override;
  void FileNames(std::string_view folder_path, std::vector<std::string>& names) override;
  void FolderNames(std::string_view folder_path, std::vector<std::string>& names) override;
  bool IsFolderEmpty(std::string_view folder_path) override;
  // Builds the compacted copy in a temporary file named "gss..." in the data file's own folder,
  // flushes it to disk, renames it over the data file and loads it again, so that the data
  // file is whole whenever the process dies. On a caller's stream the copy is built in memory
  // and written over the stream. Refused while streams from OpenFile are open.
  void Compact() override;
  // Writes the compacted copy of the container to `out`, which must be empty, and leaves the
  // container as it is; making `out` durable is the caller's. The copy is written as it is
  // built, so no second image of the container is held. Refused while streams from OpenFile
  // are open.
  void WriteCompactedCopy(DataStream& out);

  // Tidies the FAT (unless the data is read-only), detaches every handed-out stream and
  // file-info object and frees everything; the data file is closed when this container
  // opened it. Does nothing when not initialized. A tidying error is raised after all that.
  void Close();
  bool IsInitialized() const { return stream_ != nullptr; }

  // Tests only: called with "copied" once this container's Compact has written and flushed its
  // copy, before the copy replaces the data. An exception from it fails the Compact there.
  using CompactHook = std::function<void(std::string_view stage)>;
  void SetCompactHookForTesting(CompactHook hook) { compact_hook_ = std::move(hook); }

 private:
  friend class TZtStructuredFile;
  friend class TZtStructuredFileInfo;

  // Holds one access count on a folder while it lives.
  class FolderRef {
   public:
    FolderRef() = default;
    FolderRef(TZtStructuredStorage* storage, TZtStructuredFolder* folder);
    FolderRef(FolderRef&& other) noexcept;
    FolderRef& operator=(FolderRef&& other) noexcept;
    ~FolderRef() { Reset(); }
    TZtStructuredFolder* get() const { return folder_; }
    TZtStructuredFolder* operator->() const { return folder_; }
    explicit operator bool() const { return folder_ != nullptr; }
    void Reset() noexcept;

   private:
    TZtStructuredStorage* storage_ = nullptr;
    TZtStructuredFolder* folder_ = nullptr;
  };

  void CheckInitialized() const;
  void Open(std::unique_ptr<DataStream> owned, DataStream* data, std::string file_name);
  void CreateNew();
  void Load();
  void SetUpRoot();
  void ReleaseAll() noexcept;
  void Reload(std::unique_ptr<DataStream> owned);

  // Folders.
  // Marks `folder` for writing out (on read-only data: writes it at once, raising the error).
  void FolderChanged(TZtStructuredFolder* folder);
  // Writes out every folder marked by FolderChanged.
  void FlushFolders();
  // Drops a deleted folder (its subfolders dropped already) from the cache; kDeleteAllFailed
  // while something still holds it.
  void DropDeletedFolder(TZtStructuredFolder* folder);
  TZtStructuredFolder* OpenChild(TZtStructuredFolder* parent,
                                 const TZtStructuredFolderEntry& entry);
  TZtStructuredFolder* CreateChild(TZtStructuredFolder* parent, const std::string& name);
  FolderRef ResolveFolder(std::string_view path, bool create);
  void UpdateEntrySize(TZtStructuredFolder* folder, const std::string& name, bool attributes,
                       int32_t size);
  void OnSizeChanged(TZtStructuredFile& file);
  void DeleteEntry(TZtStructuredFolder* folder, const std::string& name);
  void DeleteContents(TZtStructuredFolder* folder, bool keep);
  void RenameWithin(TZtStructuredFolder* folder, const std::string& old_name,
                    const std::string& new_name);
  void MoveAcross(TZtStructuredFolder* source, const std::string& old_name,
                  TZtStructuredFolder* destination, const std::string& new_name);

  // Handed-out streams and file-info objects.
  void AttachStream(TZtStructuredFile* file, TZtStructuredFolder* folder);
  void DetachStream(TZtStructuredFile* file, const std::string& error) noexcept;
  void DetachStreamsOf(TZtStructuredFolder* folder, std::string_view name);
  // Streams on the entries `old_name` of `from` now name `new_name` in `to`.
  void RetargetStreams(TZtStructuredFolder* from, const std::string& old_name,
                       TZtStructuredFolder* to, const std::string& new_name);
  void ForgetStream(TZtStructuredFile* file) noexcept;
  void ForgetInfo(TZtStructuredFileInfo* info) noexcept;

  // Attribute files.
  struct ObjectLocation {
    FolderRef folder;  // empty for the root
    std::string name;
  };
  ObjectLocation LocateObject(const std::string& path);
  ZtAttributes ReadAttributes(const std::string& path);
  void WriteAttributes(const std::string& path, const ZtAttributes& attributes);

  std::string data_file_;
  std::unique_ptr<DataStream> owned_data_;
  DataStream* data_ = nullptr;
  std::unique_ptr<TZtStructuredStream> stream_;
  std::unique_ptr<TZtStructuredHeader> header_;
  std::unique_ptr<TZtStructuredFAT> fat_;
  std::unique_ptr<TZtStructuredFolder> root_;
  TZtStructuredFolderCache cache_;
  std::vector<TZtStructuredFolder*> dirty_;  // folders marked by FolderChanged
  std::vector<TZtStructuredFile*> streams_;
  std::vector<TZtStructuredFileInfo*> infos_;
  CompactHook compact_hook_;
};

}  // namespace selvane
