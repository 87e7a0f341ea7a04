#pragma once
// The line tokenizer and entity coding of the one-element-per-line XML documents that every
// record is stored as. Pure functions; safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvane {

struct Element {
  std::string name;        // "/Tasks" for a closing element
  std::string attributes;  // a self-closing element leaves a lone "/" at its end
};

// Splits a line that begins with "<" into element name and attribute text, each trimmed of
// blanks, stripped of trailing ">" and cut to its maximum length. Both are empty for a line
// that does not begin with "<".
Element SplitElement(std::string_view line, std::size_t maxName, std::size_t maxRest);

// The attribute text from its start up to and including its second double quote (the whole
// text when it holds fewer than two).
std::string_view TakeAttribute(std::string_view text);

struct Attribute {
  std::string name;
  std::string value;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

// Splits name="value" at the first "="; both trimmed of blanks and cut to their maximum lengths.
// The value keeps its double quotes.
Attribute SplitAttribute(std::string_view pair, std::size_t maxName, std::size_t maxValue);

// The reader's walk: takes one pair at a time with TakeAttribute, splits it and strips the
// double quotes from the value; stops at a piece shorter than two characters.
std::vector<Attribute> SplitAttributes(std::string_view text, std::size_t maxName,
                                       std::size_t maxValue);

// '"' -> &quot;  '&' -> &amp;  '<' -> &lt;  '>' -> &gt;
std::string XmlEncode(std::string_view text);
// Single pass: the four entities above become their characters; any other entity (from "&" to
// the next ";" or the end of the text) is dropped.
std::string XmlDecode(std::string_view text);

}  // namespace selvane
