#pragma once
// The words that mean yes or no in settings files and on command lines, in any case: "Yes",
// "On", "True", "1" and "No", "Off", "False", "0".

#include <string_view>

namespace selvane {

// False, `value` unchanged, for any other word.
bool ParseYesNoWord(std::string_view text, bool& value);

}  // namespace selvane
