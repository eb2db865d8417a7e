// Checks the UTF-16 decoder against ICU's on many random texts made mostly
// of the awkward units: surrogates of both kinds, the edges of the UTF-8
// length classes, NUL, and odd lengths.
#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

#include "settings/text_encoding.h"

namespace kw {
namespace {

std::string IcuUtf16ToUtf8(const std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), 0xFFFD,
                     nullptr, &status);
  std::string text(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(text.data(), length, &length, units.data(), static_cast<int32_t>(units.size()),
                     0xFFFD, nullptr, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return text;
}

TEST(Utf16ToUtf8, AgreesWithIcuOnRandomTexts) {
  const char16_t awkward[] = {0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                              0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFEFF,
                              0xFFFD, 0xFFFF, u'a',   u'\r',  u'\n',  0x641C};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(awkward) - 1);
  std::uniform_int_distribution<int> any_unit(0, 0xFFFF);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::u16string units;
    for (int n = length(random); n > 0; --n) {
      units += random() % 4 == 0 ? static_cast<char16_t>(any_unit(random)) : awkward[pick(random)];
    }
    std::string little_endian;
    std::string big_endian;
    for (char16_t unit : units) {
      little_endian += static_cast<char>(unit & 0xFF);
      little_endian += static_cast<char>(unit >> 8);
      big_endian += static_cast<char>(unit >> 8);
      big_endian += static_cast<char>(unit & 0xFF);
    }
    const std::string expected = IcuUtf16ToUtf8(units);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(Utf16ToUtf8(little_endian, ByteOrder::kLittleEndian), expected);
    ASSERT_EQ(Utf16ToUtf8(big_endian, ByteOrder::kBigEndian), expected);
    // A last odd byte adds one U+FFFD whatever it is.
    ASSERT_EQ(Utf16ToUtf8(little_endian + '\xD8', ByteOrder::kLittleEndian),
              expected + "\xEF\xBF\xBD");
  }
}

}  // namespace
}  // namespace kw
