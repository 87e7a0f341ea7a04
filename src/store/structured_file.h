#pragma once
// TZtStructuredFile: a stream over one stored object (a file, a folder or an attribute file):
// its chain of blocks, its size and a position. Reading and writing walk the chain from the
// first block; growing or shrinking the object extends or releases its chain and then calls
// the size-changed callback, through which the container rewrites the object's entry.
// OpenFile hands these out; they keep their folder open until they are freed, and raise
// "Structured storage is already destroyed" when used after the container has closed.
// One user at a time, like the container.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace selvane {

class TZtStructuredFAT;
class TZtStructuredFolder;
class TZtStructuredStorage;
class TZtStructuredStream;

enum class ZtObjectKind { kFile, kFolder, kAttributes };
enum class ZtSeekOrigin { kBeginning, kCurrent, kEnd };

class TZtStructuredFile {
 public:
  using SizeChangedCallback = std::function<void(TZtStructuredFile&)>;

  // "*fat" and "*stream" must outlive this object, or the container detaches it first.
  TZtStructuredFile(TZtStructuredFAT* fat, TZtStructuredStream* stream, ZtObjectKind kind,
                    std::string name, int32_t first_block, int32_t size);
  TZtStructuredFile(const TZtStructuredFile&) = delete;
  TZtStructuredFile& operator=(const TZtStructuredFile&) = delete;
  virtual ~TZtStructuredFile();

  // Reads up to `count` bytes from the position on; returns how many were read.
  std::size_t Read(void* buffer, std::size_t count);
  // Writes at the position, growing the object first when the write ends past its size.
  void Write(const void* data, std::size_t count);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // The whole content; leaves the position at the end.
  std::string ReadAll();

  // Moves the position; before 0 or past the size raises.
  int64_t Seek(int64_t offset, ZtSeekOrigin origin);
  int32_t Position() const { return position_; }
  void SetPosition(int64_t position) { Seek(position, ZtSeekOrigin::kBeginning); }
  int32_t Size() const { return size_; }
  // Changes the size to `size` (0 to 2^31 - 1): the chain is shortened or extended to
  // max(1, ((size - 1) div 1024) + 1) blocks, a position past the new size moves to it, and the
  // size-changed callback runs when the size changed.
  void SetSize(int64_t size);

  ZtObjectKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }

 protected:
  void CheckAttached() const;
  TZtStructuredFAT& Fat() const { return *fat_; }
  void RenameObject(std::string name) { name_ = std::move(name); }

 private:
  friend class TZtStructuredStorage;

  // The block holding chain index `index`, walking from the cursor or the first block.
  int32_t BlockAt(int32_t index);
  // Copies `count` bytes between the object, from the position on, and `read_into` (reading)
  // or `write_from` (writing; the other is nullptr), in runs of physically consecutive blocks.
  void Transfer(char* read_into, const char* write_from, std::size_t count);
  void InvalidateCursor() { cursor_index_ = -1; }

  TZtStructuredFAT* fat_;
  TZtStructuredStream* stream_;
  ZtObjectKind kind_;
  std::string name_;
  int32_t first_block_;
  int32_t size_;
  int32_t position_ = 0;
  int32_t cursor_index_ = -1;  // chain index of cursor_block_, -1 when unknown
  int32_t cursor_block_ = 0;
  bool read_only_ = false;
  SizeChangedCallback size_changed_;
  std::string detached_error_;  // raised instead of kDestroyed when set (object deleted)

  // Set by the container for the streams it hands out: it is told when the stream goes.
  TZtStructuredStorage* owner_ = nullptr;
  TZtStructuredFolder* folder_ = nullptr;  // the folder holding the object's entry
};

}  // namespace selvane
