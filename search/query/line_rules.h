// line_rules.h: where a searched text's lines end, and where the text ends.
//
// LF ends a line; CR ends a line, and an LF right after it belongs to the
// same line end, so LF, CR and CR LF each end one line (LF CR is two, with
// an empty line between). The first 0x1A byte ends the text: it ends the
// line it stands in, and nothing after it counts. The last line needs no
// line end, and a line end at the very end opens no further line. Every
// other byte is line content.
//
// A hit never spans a line end (matcher.h), so the verdict's scanners need
// not find the line ends at all: a keyword that holds one is never found,
// and a hit found before the first 0x1A stands on a line. Only the readers
// that hand on whole lines split the text here.
//
//   kw::FindLineBreak(data, 0, size)    // the first LF, CR or 0x1A, or size
#pragma once

#include <cstddef>
#include <string_view>

namespace kw {

// kTextEnd ends the text.
inline constexpr char kTextEnd = '\x1A';
// kLineBreaks are the bytes that end a line (kTextEnd among them).
inline constexpr std::string_view kLineBreaks("\r\n\x1A", 3);

inline bool IsLineBreak(char c) { return c == '\n' || c == '\r' || c == kTextEnd; }

// HoldsLineBreak: `text` holds a byte that ends a line.
inline bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of(kLineBreaks) != std::string_view::npos;
}

// FindLineBreak is the position of the first line-ending byte in
// data[from, size), or `size` where there is none.
inline std::size_t FindLineBreak(const char* data, std::size_t from, std::size_t size) {
  while (from < size && !IsLineBreak(data[from])) ++from;
  return from;
}

}  // namespace kw
