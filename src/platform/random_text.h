#pragma once
// Unpredictable bytes and texts from the operating system's random source: run tokens, key
// files and store identities. Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace selvane {

// What a program reports when the system's random source cannot be read.
inline constexpr std::string_view kRandomSourceFailedText =
    "Unable To Read The System Random Source";

// `digits` upper-case hexadecimal digits from the system's random source; the empty text with
// the system's error in `error` when the source cannot be read.
std::string RandomHexText(std::size_t digits, std::error_code& error);

// Fills `bytes` from the system's random source; false with the system's error in `error` when
// the source cannot be read.
bool FillRandomBytes(std::span<uint8_t> bytes, std::error_code& error);

}  // namespace selvane
