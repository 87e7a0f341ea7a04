/*
 * Splits one-element-per-line XML records into element names, attribute text and name-value pairs,
 * and turns the four special characters into entities and back. SplitElement cuts a line into name
 * and attribute text, and SplitAttributes walks that text with TakeAttribute, passing each quoted
 * pair to SplitAttribute. Each part is trimmed of blanks and cut to the caller's maximum length,
 * so input that is too long is shortened, not rejected.
 */
#include "common/xml_line.h"

#include "common/text_routines.h"

namespace selvane {
namespace {

std::string TidyPart(std::string_view part, std::size_t maxLength) {
  // The first trim lets a '>' followed by blanks still be stripped, and the second removes blanks
  // left in front of it: "Tasks> " becomes "Tasks>" and then "Tasks".
  std::string tidy = TrimBlanks(StripTrailing(TrimBlanks(part), '>'));
  if (tidy.size() > maxLength) tidy.resize(maxLength);
  return tidy;
}

std::string TrimAndCut(std::string_view part, std::size_t maxLength) {
  std::string tidy = TrimBlanks(part);
  if (tidy.size() > maxLength) tidy.resize(maxLength);
  return tidy;
}

}  // namespace

Element SplitElement(std::string_view line, std::size_t maxName, std::size_t maxRest) {
  if (line.empty() || line.front() != '<') return {};
  const std::string_view body = line.substr(1);
  // Only a blank ends the name, so "<Tasks>" gives the name "Tasks>" and no rest, and TidyPart
  // then drops the '>'.
  const auto blank = body.find(' ');
  const std::string_view name = body.substr(0, blank);
  const std::string_view rest =
      blank == std::string_view::npos ? std::string_view() : body.substr(blank + 1);
  return {TidyPart(name, maxName), TidyPart(rest, maxRest)};
}

std::string_view TakeAttribute(std::string_view text) {
  const auto first = text.find('"');
  if (first == std::string_view::npos) return text;
  const auto second = text.find('"', first + 1);
  if (second == std::string_view::npos) return text;
  return text.substr(0, second + 1);
}

Attribute SplitAttribute(std::string_view pair, std::size_t maxName, std::size_t maxValue) {
  const auto equals = pair.find('=');
  if (equals == std::string_view::npos) return {TrimAndCut(pair, maxName), {}};
  return {TrimAndCut(pair.substr(0, equals), maxName),
          TrimAndCut(pair.substr(equals + 1), maxValue)};
}

std::vector<Attribute> SplitAttributes(std::string_view text, std::size_t maxName,
                                       std::size_t maxValue) {
  std::vector<Attribute> attributes;
  std::string rest = TrimLeadingBlanks(text);
  for (;;) {
    const std::string_view piece = TakeAttribute(rest);
    // This is how the walk ends: an empty rest, or a lone "/" left by a self-closing element, has
    // no quotes and comes back whole as one short piece.
    if (piece.size() < 2) break;
    Attribute attribute = SplitAttribute(piece, maxName, maxValue);
    attribute.value = StripTrailing(StripLeading(attribute.value, '"'), '"');
    attributes.push_back(std::move(attribute));
    rest = TrimLeadingBlanks(std::string_view(rest).substr(piece.size()));
  }
  return attributes;
}

std::string XmlEncode(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        encoded += "&quot;";
        break;
      case '&':
        encoded += "&amp;";
        break;
      case '<':
        encoded += "&lt;";
        break;
      case '>':
        encoded += "&gt;";
        break;
      default:
        encoded += c;
    }
  }
  return encoded;
}

std::string XmlDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      decoded += text[i++];
      continue;
    }
    // An '&' with no ';' after it runs to the end of the text, so the rest is dropped: for "a&b"
    // the entity is "&b" and the result is "a".
    const auto semicolon = text.find(';', i);
    const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    const std::string_view entity = text.substr(i, end - i);
    if (entity == "&quot;")
      decoded += '"';
    else if (entity == "&amp;")
      decoded += '&';
    else if (entity == "&lt;")
      decoded += '<';
    else if (entity == "&gt;")
      decoded += '>';
    i = end;
  }
  return decoded;
}

}  // namespace selvane
