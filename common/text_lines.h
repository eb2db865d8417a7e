// text_lines.h: splitting a text into lines, the one rule shared by the
// results log and the settings file.
//
// A CR or an LF ends a line. When the character right after it is the other
// of the two (CR LF or LF CR), the pair is one line end; two equal ones in a
// row (CR CR, LF LF) are two line ends with an empty line between them. A line
// end at the very end of the text adds no empty line, and an empty text has
// no lines at all.
//
//   SplitLines("a\r\nb")   -> {"a", "b"}
//   SplitLines("a\n\rb\n") -> {"a", "b"}
//   SplitLines("a\r\rb")   -> {"a", "", "b"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

std::vector<std::string> SplitLines(std::string_view text);

// IsLineBreak is true for the two bytes that end a line: CR and LF.
constexpr bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace kw
