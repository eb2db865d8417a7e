// text_encoding.h: turning the bytes of a text file into UTF-8 text.
//
// DecodeFileText tells the encoding by the byte-order mark at the front,
// testing in this order, and never keeps the mark in the text:
//
//   FF FE       UTF-16, little-endian, converted to UTF-8
//   FE FF       UTF-16, big-endian, converted to UTF-8
//   EF BB BF    UTF-8
//   otherwise   UTF-8, used byte for byte without any check (a file in
//               another code page is not converted)
//
// Utf16ToUtf8 never fails: whatever cannot be decoded becomes U+FFFD (EF BF
// BD): each surrogate without its partner, and a last odd byte.
//
//   DecodeFileText("\xEF\xBB\xBFC:\\src")  -> "C:\\src"
//   DecodeFileText("\xFF\xFE" "a\0"sv)     -> "a"
//   Utf16ToUtf8("\x00\xD8", ByteOrder::kLittleEndian) -> "\xEF\xBF\xBD"
#pragma once

#include <string>
#include <string_view>

namespace kw {

enum class ByteOrder { kLittleEndian, kBigEndian };

std::string DecodeFileText(std::string_view bytes);

// DecodeFileTextInPlace is DecodeFileText for bytes the caller gives up:
// UTF-8 text stays in the same string (a mark is cut off its front), so
// a huge file is not held twice.
void DecodeFileTextInPlace(std::string& bytes);

std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order);

}  // namespace kw
