#pragma once
// How the tools print what they list: as text (tab-separated columns under a heading, or one
// "name: value" line per field for a single record) or, with --json, as JSON. Texts are 8-bit
// (Latin-1) and come out as JSON escapes where they are not plain ASCII.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

struct Field {
  std::string name;
  // As text output shows it.
  std::string text;
  // As JSON output shows it (already encoded).
  std::string json;
};
using Record = std::vector<Field>;

// A JSON string literal of an 8-bit text.
std::string JsonQuoted(std::string_view text);

Field TextField(std::string name, std::string_view value);
Field NumberField(std::string name, int64_t value);
// A flag shown as `display` in text and as true or false in JSON.
Field FlagField(std::string name, bool value, std::string_view display);

// Many records: a heading and a line each, or a JSON array of objects.
void PrintListing(std::ostream& out, const std::vector<Record>& records, bool json);
// One record: a line per field, or a JSON object.
void PrintRecord(std::ostream& out, const Record& record, bool json);

}  // namespace selvane
