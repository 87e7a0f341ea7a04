#pragma once
// The one exception type of the system. Where a component "raises an error", it throws a
// SelvaneError whose what() is exactly the documented text.

#include <stdexcept>
#include <string>

namespace selvane {

class SelvaneError : public std::runtime_error {
 public:
  explicit SelvaneError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace selvane
