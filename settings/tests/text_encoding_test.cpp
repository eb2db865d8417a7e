#include "settings/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kw {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct DecodeCase {
  const char* name;
  std::string_view bytes;
  std::string_view text;
};

TEST(DecodeFileText, TellsTheEncodingByTheByteOrderMark) {
  const DecodeCase cases[] = {
      {"empty file", ""sv, ""sv},
      {"no mark: bytes kept as they are", "C:\\src\r\n"sv, "C:\\src\r\n"sv},
      {"no mark: invalid UTF-8 is not checked", "\xC3(\xFF\x80"sv, "\xC3(\xFF\x80"sv},
      {"no mark: NUL bytes kept", "a\0b"sv, "a\0b"sv},
      {"UTF-8 mark dropped", "\xEF\xBB\xBF" "C:\\src"sv, "C:\\src"sv},
      {"UTF-8 mark alone", "\xEF\xBB\xBF"sv, ""sv},
      {"UTF-8 mark cut short is text", "\xEF\xBB"sv, "\xEF\xBB"sv},
      {"a mark only counts at the front", "a\xEF\xBB\xBF"sv, "a\xEF\xBB\xBF"sv},
      {"second UTF-8 mark stays", "\xEF\xBB\xBF\xEF\xBB\xBF" "a"sv, "\xEF\xBB\xBF" "a"sv},
      {"one byte FF is text", "\xFF"sv, "\xFF"sv},
      {"one byte FE is text", "\xFE"sv, "\xFE"sv},
      {"UTF-16 LE mark alone", "\xFF\xFE"sv, ""sv},
      {"UTF-16 BE mark alone", "\xFE\xFF"sv, ""sv},
      {"UTF-16 LE", "\xFF\xFE" "C\0:\0\\\0s\0r\0c\0\r\0\n\0"sv, "C:\\src\r\n"sv},
      {"UTF-16 BE", "\xFE\xFF" "\0C\0:\0\\\0s\0r\0c\0\r\0\n"sv, "C:\\src\r\n"sv},
      {"UTF-16 LE, Chinese", "\xFF\xFE" "\x1C\x64\x22\x7D"sv, "搜索"sv},
      {"UTF-16 BE, Chinese", "\xFE\xFF" "\x64\x1C\x7D\x22"sv, "搜索"sv},
      {"UTF-16 LE, two-byte UTF-8", "\xFF\xFE" "\xE9\x00"sv, "é"sv},
      {"UTF-16 LE, pair outside the BMP", "\xFF\xFE" "\x3D\xD8\x00\xDE"sv, "😀"sv},
      {"UTF-16 BE, pair outside the BMP", "\xFE\xFF" "\xD8\x3D\xDE\x00"sv, "😀"sv},
      {"UTF-16 LE, highest code point", "\xFF\xFE" "\xFF\xDB\xFF\xDF"sv, "\xF4\x8F\xBF\xBF"sv},
      {"UTF-16 LE, NUL unit kept", "\xFF\xFE" "a\0\0\0b\0"sv, "a\0b"sv},
      {"UTF-16 LE, a second mark is U+FEFF text", "\xFF\xFE" "\xFF\xFE"sv, "\xEF\xBB\xBF"sv},
      // FF FE is tested first, so FF FE 00 00 is UTF-16 (a NUL), not UTF-32.
      {"UTF-16 LE before anything longer", "\xFF\xFE\0\0"sv, "\0"sv},
  };
  for (const DecodeCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeFileText(row.bytes), row.text);
  }
}

struct Utf16Case {
  const char* name;
  std::string_view little_endian;  // the same units big-endian are swapped pairwise
  std::string expected;
};

std::string SwapPairs(std::string_view bytes) {
  std::string swapped(bytes);
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return swapped;
}

TEST(Utf16ToUtf8, WhatCannotBeDecodedBecomesTheReplacementCharacter) {
  const std::string r(kReplacement);
  const Utf16Case cases[] = {
      {"odd trailing byte", "a\0b"sv, "a" + r},
      {"only one byte", "a"sv, r},
      {"high surrogate at the end", "a\0\x3D\xD8"sv, "a" + r},
      {"high surrogate before a plain unit", "\x3D\xD8" "b\0"sv, r + "b"},
      {"two high surrogates, then their low one", "\x3D\xD8\x3D\xD8\x00\xDE"sv, r + "😀"},
      {"low surrogate alone", "\x00\xDE" "b\0"sv, r + "b"},
      {"pair in the wrong order", "\x00\xDE\x3D\xD8"sv, r + r},
      {"high surrogate, then odd byte", "\x3D\xD8" "x"sv, r + r},
      {"pair, then odd byte", "\x3D\xD8\x00\xDE" "x"sv, "😀" + r},
      {"U+FFFD itself", "\xFD\xFF"sv, r},
      {"edges of the ranges", "\x7F\x00\x80\x00\xFF\x07\x00\x08\xFF\xD7\x00\xE0"sv,
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"},
  };
  for (const Utf16Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf16ToUtf8(row.little_endian, ByteOrder::kLittleEndian), row.expected);
    std::string big_endian = SwapPairs(row.little_endian);
    EXPECT_EQ(Utf16ToUtf8(big_endian, ByteOrder::kBigEndian), row.expected);
  }
}

}  // namespace
}  // namespace kw
