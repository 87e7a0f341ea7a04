#pragma once
// Unpredictable bytes and texts from the operating system's random source: run tokens, key
// files and store identities. Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace selvane {

// `digits` upper-case hexadecimal digits from the system's random source. Throws SelvaneError
// when the source cannot be read.
std::string RandomHexText(std::size_t digits);

// Fills `bytes` from the system's random source; false with the system's error in `error` when
// the source cannot be read.
bool FillRandomBytes(std::span<uint8_t> bytes, std::error_code& error);

}  // namespace selvane
