/*
 * Splits parameter text into words with one scanner, Split, which walks the text once and ends the
 * current word at each blank. The three public functions share it and differ only in strictness
 * and in what they return: SplitShellWords gives success and an optional fault, ShellWordsFault
 * only the fault, and SplitShellWordsLeniently only the words.
 */
#include "common/shell_words.h"

namespace selvane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The characters a backslash keeps its meaning before inside double quotes.
bool EscapableInDoubleQuotes(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

// Splits `text`; `lenient` closes an open quote at the end. `fault` is set (and false returned)
// only when not lenient.
bool Split(std::string_view text, bool lenient, std::vector<std::string>& words,
           std::string& fault) {
  // Words collect here and reach `words` only on success, so a refused text leaves the caller's
  // list as it was.
  std::vector<std::string> found;
  std::string current;
  // Whether a word is open, not whether current is empty, decides if a blank ends a word, so '' or
  // "" alone still gives an empty word.
  bool inWord = false;
  std::size_t i = 0;
  const auto unclosed = [&](std::string_view what, std::size_t at) {
    fault =
        "the " + std::string(what) + " at character " + std::to_string(at + 1) + " is not closed";
    return false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c)) {
      if (inWord) found.push_back(std::move(current));
      current.clear();
      inWord = false;
      ++i;
    } else if (c == '\\') {
      if (i + 1 == text.size()) {
        if (!lenient) {
          fault = "the backslash at character " + std::to_string(i + 1) +
                  " ends the text; double it for a backslash";
          return false;
        }
        current += c;
        inWord = true;
      } else if (text[i + 1] != '\n') {
        current += text[i + 1];
        inWord = true;
      }
      // Skips the backslash and the character after it; a backslash before a newline adds nothing,
      // which joins the two lines. In the lenient end case this steps past the end and stops the
      // loop.
      i += 2;
    } else if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos && !lenient) return unclosed("single quote", i);
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      current.append(text.substr(i + 1, end - i - 1));
      inWord = true;
      // With an open quote in lenient mode end is text.size(), so i passes the end and the loop
      // stops.
      i = end + 1;
    } else if (c == '"') {
      const std::size_t open = i++;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size() && EscapableInDoubleQuotes(text[i + 1])) {
          if (text[i + 1] != '\n') current += text[i + 1];
          i += 2;
        } else {
          current += text[i++];
        }
      }
      // i reaches text.size() here only when no closing double quote was found.
      if (i == text.size() && !lenient) return unclosed("double quote", open);
      inWord = true;
      ++i;
    } else {
      current += c;
      inWord = true;
      ++i;
    }
  }
  if (inWord) found.push_back(std::move(current));
  words = std::move(found);
  return true;
}

}  // namespace

bool SplitShellWords(std::string_view text, std::vector<std::string>& words, std::string* fault) {
  std::string why;
  const bool split = Split(text, false, words, why);
  if (fault != nullptr) *fault = why;
  return split;
}

std::string ShellWordsFault(std::string_view text) {
  std::vector<std::string> words;
  std::string fault;
  Split(text, false, words, fault);
  return fault;
}

std::vector<std::string> SplitShellWordsLeniently(std::string_view text) {
  std::vector<std::string> words;
  std::string fault;
  Split(text, true, words, fault);
  return words;
}

}  // namespace selvane
