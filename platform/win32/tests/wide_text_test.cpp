#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

namespace kw::platform::win32 {
namespace {

struct RoundTripCase {
  const char* label;
  std::string utf8;
  std::wstring utf16;
};

TEST(WideText, ConvertsBothWays) {
  const RoundTripCase cases[] = {
      {"empty", "", L""},
      {"ascii path", "C:\\data\\a.rs", L"C:\\data\\a.rs"},
      {"chinese", "D:\\数据\\关键词.txt", L"D:\\\u6570\u636e\\\u5173\u952e\u8bcd.txt"},
      {"outside the BMP: one surrogate pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"embedded null kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const RoundTripCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(WideFromUtf8(row.utf8), row.utf16);
    EXPECT_EQ(Utf8FromWide(row.utf16), row.utf8);
  }
}

TEST(WideText, MalformedInputBecomesReplacementCharacter) {
  // The system's conversion without flags replaces what it cannot decode,
  // so a name that is not well-formed UTF-16 no longer names its file.
  EXPECT_EQ(Utf8FromWide(std::wstring(L"a\xD800" L"b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(WideFromUtf8("a\xFF" "b"), L"a\xFFFD" L"b");
}

}  // namespace
}  // namespace kw::platform::win32
