/*
 * Checks how records are written: JSON string quoting, a tab-separated text table under a header
 * row, a JSON array with one record per line, and a single record as "name: value" lines.
 */
#include "tools/listing.h"

#include <gtest/gtest.h>

#include <sstream>

namespace selvane {
namespace {

TEST(ListingTest, JsonQuotingEscapesEverythingButPlainAscii) {
  EXPECT_EQ(JsonQuoted("plain"), "\"plain\"");
  EXPECT_EQ(JsonQuoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonQuoted(std::string("\r\n\t\x7f\xe9", 5)),
            "\"\\u000d\\u000a\\u0009\\u007f\\u00e9\"");
}

TEST(ListingTest, TextAndJsonForms) {
  const std::vector<Record> records = {
      {NumberField("Id", 1), TextField("Title", "One"), FlagField("Busy", true, "Busy")},
      {NumberField("Id", 2), TextField("Title", "Two"), FlagField("Busy", false, "Idle")}};
  std::ostringstream text;
  PrintListing(text, records, false);
  // The header row holds the field names. A flag prints its own text (Busy or Idle) here, while
  // JSON prints true or false.
  EXPECT_EQ(text.str(), "Id\tTitle\tBusy\n1\tOne\tBusy\n2\tTwo\tIdle\n");
  std::ostringstream json;
  PrintListing(json, records, true);
  EXPECT_EQ(json.str(),
            "[{\"Id\":1,\"Title\":\"One\",\"Busy\":true},\n"
            " {\"Id\":2,\"Title\":\"Two\",\"Busy\":false}]\n");
  std::ostringstream empty;
  // An empty listing still prints a JSON array.
  PrintListing(empty, {}, true);
  EXPECT_EQ(empty.str(), "[]\n");
  std::ostringstream one;
  PrintRecord(one, records[0], false);
  EXPECT_EQ(one.str(), "Id: 1\nTitle: One\nBusy: Busy\n");
}

}  // namespace
}  // namespace selvane
