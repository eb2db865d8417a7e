// wide_text.h: the one place where kwsearch's UTF-8 text meets the UTF-16
// of the Windows API.
//
// Both directions use code page 65001 with no flags, so the system decides
// what becomes of malformed input: an invalid UTF-8 sequence turns into
// U+FFFD, and so does an unpaired surrogate of a UTF-16 name. A name that
// is not well-formed UTF-16 therefore does not survive the round trip, and
// the path built from it names nothing. Neither function fails otherwise;
// empty text gives empty text.
//
//   std::wstring pattern = kw::platform::win32::WideFromUtf8("C:\\data\\*.rs");
//   std::string name = kw::platform::win32::Utf8FromWide(find_data.cFileName);
#pragma once

#include <string>
#include <string_view>

namespace kw::platform::win32 {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace kw::platform::win32
