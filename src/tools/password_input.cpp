/*
 * Reads a password from the first line of a file, from an environment variable, or from a prompt
 * on the controlling terminal with echo off, preferring them in that order.
 */
#include "tools/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace selvane {
namespace {

// Asks on the controlling terminal with echo off; false when there is none.
bool Prompt(const std::string& prompt, std::string& answer) {
  // /dev/tty is opened for reading and writing, so the prompt and the answer use the terminal even
  // when standard input and output are redirected.
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) return false;
  const int fd = fileno(tty);
  termios saved{};
  // When the terminal's settings cannot be read, the prompt still runs, but echo stays on.
  const bool quiet = ::tcgetattr(fd, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &silent);
  }
  std::fputs(prompt.c_str(), tty);
  std::fflush(tty);
  answer.clear();
  int c = 0;
  while ((c = std::fgetc(tty)) != EOF && c != '\n') answer += static_cast<char>(c);
  // Echo is restored before anything more is written. The newline follows because the user's Enter
  // was not echoed.
  if (quiet) ::tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputs("\n", tty);
  std::fclose(tty);
  // A line ended by CR LF keeps no CR. An answer cut off by EOF is still returned as read, and may
  // be empty.
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return true;
}

}  // namespace

bool ReadPassword(const PasswordSource& source, const std::string& prompt, bool confirm,
                  std::string& password, std::string& error) {
  if (!source.file.empty()) {
    // Binary mode keeps a CR at the end of the line, which is stripped below. An empty file fails
    // getline and is refused.
    std::ifstream in(source.file, std::ios::binary);
    if (!in || !std::getline(in, password)) {
      error = "cannot read a password from " + source.file;
      return false;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
  }
  if (!source.environmentVariable.empty()) {
    const char* value = std::getenv(source.environmentVariable.c_str());
    if (value == nullptr) {
      error = "the environment variable " + source.environmentVariable + " is not set";
      return false;
    }
    // A variable that is set but empty gives an empty password here; this function checks nothing
    // more.
    password = value;
    return true;
  }
  std::string again;
  if (!Prompt(prompt, password) || (confirm && !Prompt("Confirm: ", again))) {
    error = "no terminal to ask for the password on; use --password-file or --password-env";
    return false;
  }
  if (confirm && again != password) {
    error = "Confirming Password differs from New Password - please re-enter.";
    return false;
  }
  return true;
}

}  // namespace selvane
