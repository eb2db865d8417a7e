// utf8.h: writing a code point as UTF-8.
//
// AppendUtf8 appends the UTF-8 bytes of `code_point` (at most U+10FFFF) to
// *out; the caller decides what stands for a code point that UTF-8 has no
// place for.
//
//   std::string text;
//   kw::AppendUtf8(U'路', &text);  // "\xE8\xB7\xAF"
#pragma once

#include <string>

namespace kw {

void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace kw
