// Code page 437, the PC's text-mode character set, as Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

extern const char16_t CP437_TO_UNICODE[256];

std::string cp437_to_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);
// The code page 437 byte of a printable character; nothing where the code
// page has none.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

}  // namespace model
