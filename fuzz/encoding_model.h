// encoding_model.h: `auto`'s rules written the plain way, as the
// reference that the automatic encoding scanner is checked against.
//
// The whole file is decoded into characters first, then split into lines,
// then each line is searched for the keyword's characters:
//   - a file that the UTF-8 line model (line_rules_model.h) lists is listed;
//   - otherwise its start decides (SniffFileStart, the one rule the two
//     share): UTF-16 (after its mark, if any) is decoded unit by unit;
//     with a UTF-8 mark nothing more is looked at; unmarked text up to its
//     first 0x1A byte that ICU takes for well-formed UTF-8 is UTF-8;
//     anything else is cut into GB18030 characters, each decoded by ICU.
//   - line ends are the characters CR, LF and CR LF; the character 0x1A
//     ends the text.
//
//   ModelAutoHoldsKeyword("\xD6\xD0\xCE\xC4", "中文")  -> true
#pragma once

#include <string_view>

namespace kw::fuzz {

bool ModelAutoHoldsKeyword(std::string_view file, std::string_view keyword);

}  // namespace kw::fuzz
