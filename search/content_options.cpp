#include "search/content_options.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kw {
namespace {

constexpr std::array<std::pair<TextEncoding, std::string_view>, 6> kNames = {{
    {TextEncoding::kUtf8, "utf-8"},
    {TextEncoding::kAuto, "auto"},
    {TextEncoding::kGb18030, "gb18030"},
    {TextEncoding::kUtf16Le, "utf-16le"},
    {TextEncoding::kUtf16Be, "utf-16be"},
    {TextEncoding::kBig5, "big5"},
}};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string_view TextEncodingName(TextEncoding encoding) {
  for (const auto& [value, name] : kNames) {
    if (value == encoding) return name;
  }
  return "utf-8";
}

bool ParseTextEncoding(std::string_view name, TextEncoding* encoding) {
  for (const auto& [value, known] : kNames) {
    if (EqualsIgnoringAsciiCase(name, known)) {
      *encoding = value;
      return true;
    }
  }
  return false;
}

}  // namespace kw
