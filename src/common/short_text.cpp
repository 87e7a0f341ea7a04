#include "common/short_text.h"

namespace selvane {

std::string CutText(std::string_view text) {
  return std::string(text.substr(0, ShortText::kMaxLength));
}

}  // namespace selvane
