#pragma once
// Unpredictable texts from the operating system's random source: run tokens and key files.
// Safe from any thread.

#include <cstddef>
#include <string>

namespace selvane {

// `digits` upper-case hexadecimal digits from the system's random source. Throws SelvaneError
// when the source cannot be read.
std::string RandomHexText(std::size_t digits);

}  // namespace selvane
