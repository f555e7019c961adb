#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salon_server {

// Percent-decodes every "%XX"; any other byte passes through ('+' stays '+', as the game never
// uses it for a space). A stray or malformed '%' gives nothing.
std::optional<std::string> percent_decode(std::string_view text);

// True when the text holds a byte below 0x20 or the DEL byte.
bool has_control_char(std::string_view text);

bool is_decimal(std::string_view text);

// Only digits, and no more than fit: no sign, blank, fraction or trailing text ("1 OR 1=1" is
// not 1).
std::optional<std::uint64_t> parse_decimal(std::string_view text);

// What may go to the log of outside text: at most `max_size` bytes, control bytes (which could
// forge log lines) as '?'.
std::string loggable(std::string_view text, size_t max_size);
std::string to_lower(std::string_view text);

// Compares without an early exit, so the time taken tells nothing about where they differ,
// nor (both are hashed first) about the expected length.
bool equal_in_constant_time(std::string_view a, std::string_view b);

std::string hex(std::string_view bytes);

}  // namespace salon_server
