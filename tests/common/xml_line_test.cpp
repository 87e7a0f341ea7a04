/*
 * Checks the line-level XML helpers. SplitElement takes an element's name and attribute text from
 * one line, and TakeAttribute, SplitAttribute and SplitAttributes break that text into name and
 * value pairs. XmlEncode and XmlDecode convert the quot, amp, lt and gt entities.
 */
#include "common/xml_line.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(XmlLineTest, SplitElement) {
  struct Case {
    const char* line;
    const char* name;
    const char* attributes;
  };
  // The name runs from after the opening < to the first blank or >. The attributes are what
  // follows, trimmed of blanks and of every trailing >, so a closing / or ? stays in them. A line
  // that does not begin with < gives both parts empty.
  const Case cases[] = {
      {"<Task Id=\"12\" Version=\"3\">", "Task", "Id=\"12\" Version=\"3\""},
      {"<Task Id=\"12\" />", "Task", "Id=\"12\" /"},
      {"</Tasks>", "/Tasks", ""},
      {"<Queues>", "Queues", ""},
      {"<Runs   Count=\"2\"  >>", "Runs", "Count=\"2\""},
      {"<?xml version=\"1.0\"?>", "?xml", "version=\"1.0\"?"},
      {" <Task Id=\"1\">", "", ""},  // the caller drops leading blanks first
      {"Task Id=\"1\"", "", ""},
      {"", "", ""},
      {"<", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Element element = SplitElement(c.line, 255, 255);
    EXPECT_EQ(element.name, c.name);
    EXPECT_EQ(element.attributes, c.attributes);
  }
  // The limits cut the name to 4 bytes and the attribute text to 5.
  const Element cut = SplitElement("<LongElementName a=\"1\" b=\"2\">", 4, 5);
  EXPECT_EQ(cut.name, "Long");
  EXPECT_EQ(cut.attributes, "a=\"1\"");
}

TEST(XmlLineTest, TakeAndSplitAttributes) {
  EXPECT_EQ(TakeAttribute("Id=\"12\" Version=\"3\""), "Id=\"12\"");
  EXPECT_EQ(TakeAttribute("/"), "/");
  EXPECT_EQ(TakeAttribute("Id=\"12"), "Id=\"12");
  // Blanks around the name and the value are trimmed, the split is at the first =, and quotes
  // stay. With no = the value is empty; limits 2 and 4 cut the name and the value.
  EXPECT_EQ(SplitAttribute(" Title = \"a=b\" ", 255, 255), (Attribute{"Title", "\"a=b\""}));
  EXPECT_EQ(SplitAttribute("NoEquals", 255, 255), (Attribute{"NoEquals", ""}));
  EXPECT_EQ(SplitAttribute("Name=\"abcdef\"", 2, 4), (Attribute{"Na", "\"abc"}));

  // Unlike SplitAttribute, this strips the quotes, leaves entities encoded and ignores a trailing
  // /.
  const auto attributes = SplitAttributes("Id=\"12\"   Title=\"A &amp; B\" Empty=\"\" /", 255, 255);
  ASSERT_EQ(attributes.size(), 3u);
  EXPECT_EQ(attributes[0], (Attribute{"Id", "12"}));
  EXPECT_EQ(attributes[1], (Attribute{"Title", "A &amp; B"}));
  EXPECT_EQ(attributes[2], (Attribute{"Empty", ""}));
  EXPECT_TRUE(SplitAttributes("", 255, 255).empty());
  EXPECT_TRUE(SplitAttributes("/", 255, 255).empty());
}

TEST(XmlLineTest, EntityCoding) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // Decoding is a single pass: each & up to ; or the line's end becomes its character when known
  // and is dropped otherwise, &apos; included. So "&amp;lt;" gives "&lt;", not "<".
  const Case cases[] = {
      {"encode", XmlEncode("say \"a\" & <b>"), "say &quot;a&quot; &amp; &lt;b&gt;"},
      {"encode plain", XmlEncode("plain"), "plain"},
      {"decode", XmlDecode("say &quot;a&quot; &amp; &lt;b&gt;"), "say \"a\" & <b>"},
      {"single pass", XmlDecode("&amp;lt;"), "&lt;"},
      {"unknown entity dropped", XmlDecode("a&nbsp;b"), "ab"},
      {"entity to the end", XmlDecode("a&amp"), "a"},
      {"lone ampersand at end", XmlDecode("a&"), "a"},
      {"apostrophe entity dropped", XmlDecode("it&apos;s"), "its"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
  const std::string title = "Q\"1\" & <x> &amp;";
  EXPECT_EQ(XmlDecode(XmlEncode(title)), title);
}

}  // namespace
}  // namespace selvane
