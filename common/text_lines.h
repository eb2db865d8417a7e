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

// ForEachLine hands each line of `text` to `take` (a callable that takes a
// std::string_view and returns true to go on), by the rules above, without
// copying the text: a huge text costs no memory of its own.
template <typename Take>
void ForEachLine(std::string_view text, Take&& take) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!IsLineBreak(c)) {
      ++i;
      continue;
    }
    if (!take(text.substr(start, i - start))) return;
    ++i;
    // CR LF and LF CR are one line end; CR CR and LF LF are two.
    if (i < text.size() && IsLineBreak(text[i]) && text[i] != c) ++i;
    start = i;
  }
  if (start < text.size()) take(text.substr(start));
}

// WithCrLfLineEnds is `text` with each of its lines followed by CR LF,
// whatever line ends it had: SplitLines' lines, each with a CR LF of its
// own, in one string of exactly the size it needs.
std::string WithCrLfLineEnds(std::string_view text);

}  // namespace kw
