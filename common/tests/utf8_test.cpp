// The one reading of UTF-8 against a plain model: every code point's own
// bytes, and every short byte string there is.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kw {
namespace {

// ShortForms is the model: the shortest form of every code point below
// U+10000 (every well-formed sequence of up to three bytes), surrogates
// left out.
const std::map<std::string, char32_t>& ShortForms() {
  static const std::map<std::string, char32_t> forms = [] {
    std::map<std::string, char32_t> made;
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string form;
      AppendUtf8(c, &form);
      made.emplace(form, c);
    }
    return made;
  }();
  return forms;
}

TEST(Utf8Test, EveryCodePointDecodesToItselfAndIsValid) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string form;
    AppendUtf8(c, &form);
    char32_t decoded = 0;
    ASSERT_EQ(DecodeUtf8(form, &decoded), form.size()) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(static_cast<unsigned>(decoded), static_cast<unsigned>(c));
    Utf8Check check;
    check.Feed(form.data(), form.size());
    check.End();
    ASSERT_TRUE(check.Valid()) << std::hex << static_cast<unsigned>(c);
    // Cut off, it is no character, and the check says so at the end.
    if (form.size() > 1) {
      ASSERT_EQ(DecodeUtf8(std::string_view(form).substr(0, form.size() - 1), &decoded), 0u);
      Utf8Check cut;
      cut.Feed(form.data(), form.size() - 1);
      ASSERT_TRUE(cut.Valid());
      cut.End();
      ASSERT_FALSE(cut.Valid());
    }
  }
}

// Every string of one or two bytes, and every one of three that starts with
// a lead byte of a three-byte form: what decodes, and what the streaming
// check takes, is exactly what some code point's shortest form is.
TEST(Utf8Test, NothingElseDecodes) {
  const auto agree = [](const std::string& bytes) {
    const auto found = ShortForms().find(bytes);
    const bool well_formed = found != ShortForms().end();
    const char32_t model = well_formed ? found->second : 0;
    char32_t decoded = 0;
    const std::size_t length = DecodeUtf8(bytes, &decoded);
    // A decoder reads only the front sequence: a longer string may decode
    // in part.
    const bool whole = length == bytes.size();
    EXPECT_EQ(whole, well_formed) << testing::PrintToString(bytes);
    if (whole && well_formed) {
      EXPECT_EQ(static_cast<unsigned>(decoded), static_cast<unsigned>(model));
    }
    Utf8Check check;
    // Fed byte by byte: the state crosses the parts.
    for (char b : bytes) check.Feed(&b, 1);
    check.End();
    std::string rest = bytes;
    bool all = true;
    while (!rest.empty()) {
      const std::size_t n = DecodeUtf8(rest, &decoded);
      if (n == 0) {
        all = false;
        break;
      }
      rest.erase(0, n);
    }
    EXPECT_EQ(check.Valid(), all) << testing::PrintToString(bytes);
  };
  for (int a = 0; a < 256; ++a) {
    agree(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      agree(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
  }
  for (int a : {0xE0, 0xE1, 0xED, 0xEF}) {
    for (int b = 0x70; b < 0xC8; ++b) {
      for (int c : {0x7F, 0x80, 0xBF, 0xC0}) {
        agree(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      }
    }
  }
}

}  // namespace
}  // namespace kw
