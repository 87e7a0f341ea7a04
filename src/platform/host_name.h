#pragma once
// The name of this computer, as recorded for the runs of tasks and sent in requests.
// Safe from any thread.

#include <string>

namespace selvane {

// The environment variable COMPUTERNAME when set, else the system's host name; at most 255
// characters.
std::string ComputerName();

}  // namespace selvane
