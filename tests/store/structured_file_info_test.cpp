/*
 * Tests the byte form of attribute files and the FileInfo view of files and folders. Attributes
 * encode as name/value pairs, each a 4-byte little-endian length followed by its bytes, with four
 * zero bytes ending the list; ParseAttributes refuses any break in that shape with one message
 * naming the object's path. FileInfo accepts either slash and any letter case and keeps attributes
 * apart from the file's content.
 */
#include "store/structured_file_info.h"

#include <gtest/gtest.h>

#include "store/structured_storage.h"

namespace selvane {
namespace {

TEST(StructuredFileInfoTest, AttributeBytesEncodeAsLengthPrefixedPairs) {
  ZtAttributes attributes = {{"ab", "xyz"}, {"k", ""}};
  std::vector<uint8_t> bytes = EncodeAttributes(attributes);
  // "ab" is length 2 then its bytes, "xyz" length 3, "k" length 1 with an empty value of length 0,
  // and the final four zeros end the list.
  const std::vector<uint8_t> expected = {2, 0, 0, 0, 'a', 'b', 3, 0, 0, 0, 'x', 'y', 'z',
                                         1, 0, 0, 0, 'k', 0,   0, 0, 0, 0, 0,   0,   0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(ParseAttributes(bytes, "/x"), attributes);
  // Empty input parses as no attributes, unlike "missing end" below.
  EXPECT_TRUE(ParseAttributes({}, "/x").empty());
}

TEST(StructuredFileInfoTest, MalformedAttributeBytesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Nine bytes are claimed where one remains, 0xFF x4 reads as -1, a name lacks its value, a
  // complete pair lacks the end marker, and only two of four length bytes are present.
  const Case cases[] = {
      {"length past the end", {9, 0, 0, 0, 'a'}},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"missing value", {1, 0, 0, 0, 'a'}},
      {"missing end", {1, 0, 0, 0, 'a', 0, 0, 0, 0}},
      {"cut length", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseAttributes(c.bytes, "/x");
      ADD_FAILURE() << "accepted";
    } catch (const EZtStructuredStorage& e) {
      EXPECT_STREQ(e.what(), "TZtStructuredStorage: Attribute file of /x is malformed.");
    }
  }
}

TEST(StructuredFileInfoTest, AttributesLiveInTheAttributeFileBesideTheObject) {
  MemoryDataStream data;
  TZtStructuredStorage storage;
  storage.Initialize(data);
  storage.OpenFile("/q/doc", ZtOpenMode::kCreate)->Write("content");
  // Backslashes are accepted, and Path reports the path with forward slashes.
  auto info = storage.FileInfo("\\q\\doc");
  EXPECT_EQ(info->Path(), "/q/doc");
  // An attribute that was never set reads as an empty string.
  EXPECT_EQ(info->Attribute("colour"), "");
  info->SetAttribute("Colour", "red");
  info->SetAttribute("size", "L");
  info->SetAttribute("COLOUR", "blue");  // replaces, keeping the stored name
  EXPECT_EQ(info->Attributes(), (ZtAttributes{{"Colour", "blue"}, {"size", "L"}}));
  // Setting attributes leaves the file's content unchanged.
  EXPECT_EQ(storage.OpenFile("/q/doc", ZtOpenMode::kRead)->ReadAll(), "content");

  storage.CreateFolder("/q/sub");
  storage.FileInfo("/q/sub/")->SetAttribute("kind", "folder");
  // Both the folder path and the attribute name are matched regardless of case.
  EXPECT_EQ(storage.FileInfo("/Q/SUB")->Attribute("KIND"), "folder");

  try {
    storage.FileInfo("/q/none");
    ADD_FAILURE();
  } catch (const EZtStructuredStorage& e) {
    EXPECT_STREQ(e.what(), "File '/q/none' does not exist.");
  }
  try {
    storage.FileInfo("q/doc");
    ADD_FAILURE();
  } catch (const EZtStructuredStorage& e) {
    EXPECT_STREQ(e.what(), "Relative paths are not supported: q/doc");
  }
}

}  // namespace
}  // namespace selvane
