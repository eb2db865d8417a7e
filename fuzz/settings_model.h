// settings_model.h: the loading rules of "zj.ini", written the plain way,
// as the reference that the settings loader is checked against.
//
// The encoding is told by the first bytes: FF FE is UTF-16 little-endian,
// FE FF UTF-16 big-endian, EF BB BF UTF-8; the mark is dropped. Anything
// else is UTF-8 taken byte for byte. UTF-16 becomes UTF-8 as ICU converts
// it with U+FFFD for every unpaired surrogate, plus one U+FFFD for a last
// odd byte. The text is then split into lines: a CR or an LF ends a line,
// and when the other one of the two follows at once, the pair is one line
// end (CR LF, LF CR); the lines are as many as the line ends, plus one when
// the text is not empty and ends in neither CR nor LF.
//
//   ModelSettingsLines("\xEF\xBB\xBF" "a\n\rb")  -> {"a", "b"}
//   ModelSettingsLines("a\r\rb\r\n")             -> {"a", "", "b"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw::fuzz {

std::vector<std::string> ModelSettingsLines(std::string_view file_bytes);

}  // namespace kw::fuzz
