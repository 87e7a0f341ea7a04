#pragma once
// A task's parameter text split into its program's arguments as a POSIX shell splits words, with
// no expansion: blanks (space, tab, newline) separate words; 'single quotes' keep everything
// up to the next single quote; "double quotes" keep everything but a backslash before $, `, ",
// \ or a newline; a backslash outside quotes keeps the character after it (and with a newline
// joins the lines). Quotes may make an empty word ('' or ""). Nothing else is special: no
// globbing, variables, command substitution, redirection or operators. Follows the common
// library's result rule: a text that cannot be split gives false and a fault, never a throw.

#include <string>
#include <string_view>
#include <vector>

namespace selvane {

// Splits `text` into `words`. False, `words` unchanged, when a quote is left open or the text
// ends in a lone backslash; `fault` (when given) then says which and where, counting characters
// from 1: "the single quote at character 8 is not closed".
bool SplitShellWords(std::string_view text, std::vector<std::string>& words,
                     std::string* fault = nullptr);

// What stops `text` from being split, as SplitShellWords says it; empty when it splits.
std::string ShellWordsFault(std::string_view text);

// The words of `text`; a quote left open runs to the end of the text and a final lone backslash
// stands for itself, for a text stored before texts that cannot be split were refused.
std::vector<std::string> SplitShellWordsLeniently(std::string_view text);

}  // namespace selvane
