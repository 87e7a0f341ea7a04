#pragma once
// TOReadOnlyIniFile: a settings file of "[SECTION]" headings and "KEY=value" lines, read whole
// when constructed. Sections and keys are found regardless of case, values come back trimmed.
// A file that cannot be opened or read reads as empty and keeps the failure's code and text.
// Not thread-safe; holds no file open after construction.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

namespace ini_file {
inline constexpr std::size_t kChunkSize = 8192;
inline constexpr std::size_t kMaxValueLength = 255;
inline constexpr int32_t kOpenFailed = 20;
inline constexpr int32_t kReadFailed = 23;
inline constexpr int32_t kCloseFailed = 27;
inline constexpr std::string_view kOpenFailedText = "FAILED INIFILE FILE OPEN - RC = ";
inline constexpr std::string_view kReadFailedText = "FAILED INIFILE READ - RC = ";
inline constexpr std::string_view kCloseFailedText = "FAILED INIFILE CLOSE - RC = ";
}  // namespace ini_file

class TOReadOnlyIniFile {
 public:
  // Reads the file at `path`.
  explicit TOReadOnlyIniFile(const std::string& path);
  // Reads `text` as the contents of a file.
  static TOReadOnlyIniFile FromText(std::string_view text);

  // The value of `key` in `section`, or `defaultValue` when either is missing. Keys are
  // compared without their blanks, as they are read.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // As ReadString, and `defaultValue` also when the value is not a decimal integer.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

  // 0, or the code of the failure (20 open, 23 read, 27 close) with its text.
  int32_t ResultCode() const { return result_code_; }
  const std::string& ResultText() const { return result_text_; }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  TOReadOnlyIniFile() = default;
  void Fail(int32_t code, std::string_view text);
  void ReadLine(std::string_view line);
  const std::string* Find(std::string_view section, std::string_view key) const;

  // Lines before the first heading belong to a section without a name.
  std::vector<Section> sections_{Section{}};
  int32_t result_code_ = 0;
  std::string result_text_;
};

}  // namespace selvane
