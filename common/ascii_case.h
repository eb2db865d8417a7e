// ascii_case.h: comparing names without regard to the case of ASCII
// letters, as option names and the part names of a zip are compared.
//
//   kw::EqualsIgnoringAsciiCase("UTF-8", "utf-8");          // true
//   kw::StartsWithIgnoringAsciiCase("Word/Document.xml", "word/");  // true
#pragma once

#include <cstddef>
#include <string_view>

namespace kw {

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  }
  return true;
}

inline bool StartsWithIgnoringAsciiCase(std::string_view text,
                                        std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

} // namespace kw
