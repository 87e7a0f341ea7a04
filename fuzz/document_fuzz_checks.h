#pragma once
// The check shared by the store document fuzz targets. A record reads arbitrary bytes as its
// document: a document it refuses is its answer (an exception that escapes, a crash or a
// sanitizer report is a finding). A document it takes must be written again, that text must be
// read back by a fresh record, and writing that record must give the same text but for the
// version numbers, which every write advances.

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_require.h"

namespace selvane::fuzz {

// `text` with the number of every Version="..." attribute dropped.
inline std::string WithoutVersions(std::string text) {
  static constexpr std::string_view kVersion = "Version=\"";
  for (std::size_t at = text.find(kVersion); at != std::string::npos;
       at = text.find(kVersion, at)) {
    at += kVersion.size();
    std::size_t end = at < text.size() && text[at] == '-' ? at + 1 : at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    text.erase(at, end - at);
  }
  return text;
}

// make() returns a new record (a pointer); load(record, istream&) and save(record, ostream&)
// return whether they succeeded.
template <typename Make, typename Load, typename Save>
void CheckDocument(std::string_view bytes, Make make, Load load, Save save) {
  auto first = make();
  std::istringstream in{std::string(bytes)};
  if (!load(*first, in)) return;
  std::ostringstream written;
  Require(save(*first, written));

  auto second = make();
  std::istringstream again(written.str());
  Require(load(*second, again));
  std::ostringstream rewritten;
  Require(save(*second, rewritten));
  Require(WithoutVersions(rewritten.str()) == WithoutVersions(written.str()));
}

}  // namespace selvane::fuzz
