/*
 * Reads a settings text line by line into sections of key/value entries and answers lookups from
 * them. The file constructor and FromText both split the text with SplitLines and hand each line
 * to ReadLine, which opens a new section at a "[" line or adds an entry to the latest section. The
 * file is read in chunks, and the unfinished tail of each chunk is carried into the next. Find
 * compares upper-cased section names and upper-cased keys without blanks, so lookups ignore case
 * and any blanks in a key.
 */
#include "client/ini_file.h"

#include <fstream>

#include "common/text_routines.h"

namespace selvane {
namespace {

// Splits `text` into lines at every CR or LF and hands each non-empty one to `take`; returns
// the unfinished last line.
template <typename Take>
std::string_view SplitLines(std::string_view text, Take take) {
  // For "A=1\r\nB" the CR yields "A=1", the LF right after it is skipped as an empty line, and "B"
  // is returned for the caller to finish.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    if (i > start) take(text.substr(start, i - start));
    start = i + 1;
  }
  return text.substr(start);
}

std::string WithoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != ' ') result += c;
  }
  return result;
}

}  // namespace

TOReadOnlyIniFile::TOReadOnlyIniFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Fail(ini_file::kOpenFailed, ini_file::kOpenFailedText);
    return;
  }
  std::string pending;
  char chunk[ini_file::kChunkSize];
  while (file) {
    file.read(chunk, sizeof chunk);
    if (file.bad()) {
      // A read error discards everything parsed so far, leaving only the unnamed section, so the
      // file reads as empty.
      sections_.assign(1, Section{});
      Fail(ini_file::kReadFailed, ini_file::kReadFailedText);
      return;
    }
    pending.append(chunk, static_cast<std::size_t>(file.gcount()));
    // Complete lines are applied as each chunk arrives; only the unfinished tail stays pending.
    pending = SplitLines(pending, [this](std::string_view line) { ReadLine(line); });
  }
  if (!pending.empty()) ReadLine(pending);
  file.close();
  if (file.fail() && !file.eof()) Fail(ini_file::kCloseFailed, ini_file::kCloseFailedText);
}

TOReadOnlyIniFile TOReadOnlyIniFile::FromText(std::string_view text) {
  TOReadOnlyIniFile ini;
  const std::string_view last =
      SplitLines(text, [&ini](std::string_view line) { ini.ReadLine(line); });
  if (!last.empty()) ini.ReadLine(last);
  return ini;
}

void TOReadOnlyIniFile::Fail(int32_t code, std::string_view text) {
  result_code_ = code;
  // The code is appended to the text, as in "FAILED INIFILE READ - RC = 23".
  result_text_ = std::string(text) + std::to_string(code);
}

void TOReadOnlyIniFile::ReadLine(std::string_view line) {
  // SplitLines and both callers pass only non-empty lines, so front() always has a character to
  // read.
  if (line.front() == '[') {
    std::string name = StripLeading(line, '[');
    name = StripTrailing(TrimTrailingBlanks(name), ']');
    sections_.push_back(Section{UpperText(name), {}});
    return;
  }
  const std::size_t equals = line.find('=');
  Entry entry;
  // A line without "=" becomes a key with an empty value; " Max Users = 5 " gives key "MAXUSERS"
  // and value "5".
  entry.key = UpperText(WithoutBlanks(line.substr(0, equals)));
  if (equals != std::string_view::npos) {
    entry.value = TrimTrailingBlanks(TrimLeadingBlanks(line.substr(equals + 1)));
    if (entry.value.size() > ini_file::kMaxValueLength)
      entry.value.resize(ini_file::kMaxValueLength);
  }
  // There is always a last section, because sections_ starts with the unnamed one.
  sections_.back().entries.push_back(std::move(entry));
}

const std::string* TOReadOnlyIniFile::Find(std::string_view section, std::string_view key) const {
  const std::string sectionName = UpperText(section);
  const std::string keyName = UpperText(WithoutBlanks(key));
  // When a section or key occurs twice, the first one in file order wins.
  for (const Section& candidate : sections_) {
    if (candidate.name != sectionName) continue;
    for (const Entry& entry : candidate.entries) {
      if (entry.key == keyName) return &entry.value;
    }
  }
  return nullptr;
}

std::string TOReadOnlyIniFile::ReadString(std::string_view section, std::string_view key,
                                          std::string_view defaultValue) const {
  const std::string* value = Find(section, key);
  return value != nullptr ? *value : std::string(defaultValue);
}

int32_t TOReadOnlyIniFile::ReadInteger(std::string_view section, std::string_view key,
                                       int32_t defaultValue) const {
  const std::string* value = Find(section, key);
  int32_t number = 0;
  return value != nullptr && ParseInt32(*value, number) ? number : defaultValue;
}

}  // namespace selvane
