// office_text.h: what the readers of the old binary Office formats share:
// the line they hand on, and the conversions of their text to UTF-8.
//
// A line has a place (common/line_place.h): a Word paragraph by its number
// counted from 1 in the document's body (kLine), a cell by its name
// (kNamed, "Sheet1!B3"), a slide, a header. `on_line` returns false to
// read no further.
//
// Threads: plain functions over the bytes they are given; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/line_place.h"

namespace kw::reader {

using OfficeLine = std::function<bool(const LinePlace& place, std::string_view text)>;

// OfficeOutcome: kRead, the whole text was handed on (or on_line ended
// it); kUnreadable, the stream is damaged or encrypted.
enum class OfficeOutcome { kRead, kUnreadable };

// AppendUtf8 appends the code point `c` (a lone surrogate becomes U+FFFD).
void AppendUtf8(std::string& out, std::uint32_t c);

// AppendUtf16 appends `units` UTF-16LE code units at `data`, surrogate
// pairs joined.
void AppendUtf16(std::string& out, const unsigned char* data, std::size_t units);

// Cp1252ToUnicode is the character of code page 1252's byte `b` (the
// bytes it leaves undefined keep their Latin-1 value, as Word reads them).
std::uint32_t Cp1252ToUnicode(unsigned char b);

// Little-endian reads; the caller has checked the bounds.
inline std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace kw::reader
