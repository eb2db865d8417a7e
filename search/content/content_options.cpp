#include "search/content/content_options.h"

#include <array>
#include <utility>

#include "common/ascii_case.h"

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
