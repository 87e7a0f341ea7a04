#include "store/zt_names.h"

namespace selvane {

namespace {

unsigned char FoldByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // Latin-1 small letters a-grave to thorn, except the division sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;  // s caron
    case 0x9C:
      return 0x8C;  // oe
    case 0x9E:
      return 0x8E;  // z caron
    case 0xFF:
      return 0x9F;  // y diaeresis
    default:
      return c;
  }
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
  return folded;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(static_cast<unsigned char>(a[i])) != FoldByte(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::size_t FoldedNameHash(std::string_view name) {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) {
    hash ^= FoldByte(static_cast<unsigned char>(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string NormalizePath(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

std::vector<std::string> FolderPathNames(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) names.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

SplitPathResult SplitPath(std::string_view normalized_path) {
  std::size_t slash = normalized_path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(normalized_path)};
  // The first slash stays as the folder "/" (kept in the substring, no assignment: GCC 12
  // warns falsely about assigning a literal here).
  std::size_t folder_length = slash == 0 ? 1 : slash;
  return {std::string(normalized_path.substr(0, folder_length)),
          std::string(normalized_path.substr(slash + 1))};
}

}  // namespace selvane
