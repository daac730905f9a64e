#include "graph/code_page.h"

#include <algorithm>
#include <array>

namespace halvik {

namespace {

// 0x80-0x9F; the code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined, and they keep
// their own value (C1 control code points).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

char32_t windows1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80];
  return byte;
}

std::u32string windows1252ToUnicode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (char c : bytes) out.push_back(windows1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::optional<uint8_t> windows1252FromUnicode(char32_t c) {
  if (c == 0) return std::nullopt;
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return uint8_t(c);
  const auto at = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), c);
  if (at == std::end(kWindows1252High)) return std::nullopt;
  return uint8_t(0x80 + (at - std::begin(kWindows1252High)));
}

}  // namespace halvik
