/*
 * Matches a word against fixed yes and no lists after upper-casing it, so "on" and "ON" give the
 * same answer.
 */
#include "common/yes_no_word.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/text_routines.h"

namespace selvane {
namespace {

constexpr std::array<std::string_view, 4> kYes = {"YES", "ON", "TRUE", "1"};
constexpr std::array<std::string_view, 4> kNo = {"NO", "OFF", "FALSE", "0"};

bool OneOf(const std::array<std::string_view, 4>& words, std::string_view upper) {
  return std::find(words.begin(), words.end(), upper) != words.end();
}

}  // namespace

bool ParseYesNoWord(std::string_view text, bool& value) {
  // Upper-casing first means each list needs only one spelling: "off" becomes "OFF" and sets
  // false. Blanks are not trimmed, so " yes" matches neither list.
  const std::string upper = UpperText(text);
  if (OneOf(kYes, upper)) {
    value = true;
    return true;
  }
  if (OneOf(kNo, upper)) {
    value = false;
    return true;
  }
  return false;
}

}  // namespace selvane
