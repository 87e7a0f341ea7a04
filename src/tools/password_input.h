#pragma once
// Where the tools take a password from: a prompt on the terminal without echo, the first line
// of a file, or an environment variable. Never from the command line, where other users of the
// machine could read it.

#include <string>

namespace selvane {

struct PasswordSource {
  // Empty for both: ask on the terminal.
  std::string file;
  std::string environmentVariable;
};

// Reads one password. With `confirm`, a prompted password is asked twice and must match.
// False with a message when the file or variable cannot be read, or no terminal is there to
// ask on.
bool ReadPassword(const PasswordSource& source, const std::string& prompt, bool confirm,
                  std::string& password, std::string& error);

}  // namespace selvane
