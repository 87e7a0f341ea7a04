/*
 * Turns records of named fields into text or JSON output. Each Field carries its value already
 * formatted both ways, built by TextField, NumberField or FlagField, so printing only picks which
 * form to write. JsonObject joins a record's fields in order into one object, and both
 * PrintListing and PrintRecord use it.
 */
#include "tools/listing.h"

#include <cstdio>

namespace selvane {
namespace {

std::string JsonObject(const Record& record) {
  std::string object = "{";
  for (const Field& field : record) {
    // Puts a comma before every field but the first, which finds only "{" in object.
    if (object.size() > 1) object += ",";
    object += JsonQuoted(field.name) + ":" + field.json;
  }
  return object + "}";
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

Field TextField(std::string name, std::string_view value) {
  return Field{std::move(name), std::string(value), JsonQuoted(value)};
}

Field NumberField(std::string name, int64_t value) {
  return Field{std::move(name), std::to_string(value), std::to_string(value)};
}

Field FlagField(std::string name, bool value, std::string_view display) {
  return Field{std::move(name), std::string(display), value ? "true" : "false"};
}

void PrintListing(std::ostream& out, const std::vector<Record>& records, bool json) {
  if (json) {
    out << "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
      out << (i > 0 ? ",\n " : "") << JsonObject(records[i]);
    }
    out << "]\n";
    return;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& record = records[i];
    // The heading comes from the first record's field names only; with no records, text output
    // prints nothing at all while JSON prints "[]".
    if (i == 0) {
      for (std::size_t k = 0; k < record.size(); ++k) out << (k > 0 ? "\t" : "") << record[k].name;
      out << "\n";
    }
    for (std::size_t k = 0; k < record.size(); ++k) out << (k > 0 ? "\t" : "") << record[k].text;
    out << "\n";
  }
}

void PrintRecord(std::ostream& out, const Record& record, bool json) {
  if (json) {
    out << JsonObject(record) << "\n";
    return;
  }
  for (const Field& field : record) out << field.name << ": " << field.text << "\n";
}

}  // namespace selvane
