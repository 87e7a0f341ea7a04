#pragma once
// The one exception type of the system. A component that raises an error throws a SelvaneError
// whose what() is the error's exact text, as users and logs see it.

#include <stdexcept>
#include <string>

namespace selvane {

class SelvaneError : public std::runtime_error {
 public:
  explicit SelvaneError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace selvane
