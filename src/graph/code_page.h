// The code page of stream strings. Strings in the project stream are 8-bit text in the
// Windows-1252 code page; the text bitmap draws them and the text project format writes and
// reads them as UTF-8, both through these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvik {

// 0x80-0x9F map through the code page's table; its five undefined bytes (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control code points of the same value, as the code page
// conversion of the original platform does, so no byte is lost. Every other byte maps to
// the code point of its value.
char32_t windows1252ToUnicode(uint8_t byte);
std::u32string windows1252ToUnicode(std::string_view bytes);

// The byte of a code point, when the code page has one (the inverse of the above; U+0000
// has none, since a zero byte ends a stream string).
std::optional<uint8_t> windows1252FromUnicode(char32_t c);

}  // namespace halvik
