// utf8.h: the program's one reading and writing of UTF-8.
//
// Well-formed UTF-8 is the shortest form of a code point up to U+10FFFF
// that is not a surrogate; overlong forms, encoded surrogates, bytes past
// U+10FFFF and a sequence cut off are not. Every part of the program that
// tells well-formed UTF-8 from other bytes asks here: the search's `auto`
// choice of encoding (Utf8Check), the lines shown of a found file, and the
// window's byte-keeping text.
//
//   std::string text;
//   kw::AppendUtf8(U'路', &text);                  // "\xE8\xB7\xAF"
//   char32_t c;
//   kw::DecodeUtf8(text, &c);                      // 3, c == U'路'
//   kw::DecodeUtf8("\xC0\xAF", &c);                // 0: overlong
//
// Threads: everything here may be used from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// AppendUtf8 appends the UTF-8 bytes of `code_point` (at most U+10FFFF) to
// *out; the caller decides what stands for a code point that UTF-8 has no
// place for.
void AppendUtf8(char32_t code_point, std::string* out);

// Utf8Lead is what a first byte announces: the sequence's length (0 for a
// byte that begins none: a continuation byte, 0xC0, 0xC1, 0xF5 and up) and
// the range the second byte must lie in (narrower than 0x80..0xBF where
// that rules out overlong forms, surrogates and what lies past U+10FFFF).
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};
Utf8Lead Utf8LeadOf(unsigned char lead);

inline bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// DecodeUtf8 decodes the well-formed sequence at the front of `text` into
// *code_point and returns its length, or returns 0 where the front is no
// such sequence (or `text` is empty).
std::size_t DecodeUtf8(std::string_view text, char32_t* code_point);

// Utf8Check follows a stream of bytes, fed in parts of any size, and
// tells whether all of it is well-formed UTF-8.
class Utf8Check {
 public:
  void Reset() {
    valid_ = true;
    needed_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
  }
  // Feed takes the next bytes; a no-op once the stream is invalid.
  void Feed(const char* data, std::size_t size);
  // Valid is false once invalid bytes have come; at the end of the stream
  // call End first, which counts a cut-off sequence.
  bool Valid() const { return valid_; }
  void End() {
    if (needed_ != 0) valid_ = false;
  }

 private:
  bool valid_ = true;
  std::size_t needed_ = 0;    // continuation bytes still due
  unsigned char low_ = 0x80;  // the range of the next continuation byte
  unsigned char high_ = 0xBF;
};

}  // namespace kw
