/*
 * Gives the computer's name: the COMPUTERNAME environment variable when set, otherwise the system
 * host name.
 */
#include "platform/host_name.h"

#include <unistd.h>

#include <array>

#include "common/short_text.h"
#include "common/text_routines.h"

namespace selvane {

std::string ComputerName() {
  std::string name = EnvironmentText("COMPUTERNAME");
  if (!name.empty()) return name;
  std::array<char, 256> buffer{};
  // One byte short of the zeroed buffer, so even a truncated name stays terminated; a failed
  // lookup gives an empty name.
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return CutText(buffer.data());
}

}  // namespace selvane
