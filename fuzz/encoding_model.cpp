#include "fuzz/encoding_model.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>
#include <vector>

#include "fuzz/line_rules_model.h"
#include "search/content/encodings/text_forms.h"

namespace kw::fuzz {

namespace {

using Text = std::vector<char32_t>;

constexpr char32_t kReplacement = 0xFFFD;

// Utf16ToText turns UTF-16 units into characters; a surrogate without its
// partner becomes U+FFFD, and so does a last odd byte.
Text FromUtf16(std::string_view bytes, bool big_endian) {
  std::vector<char16_t> units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a)));
  }
  Text text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (U16_IS_LEAD(unit) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
      text.push_back(static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, units[i + 1])));
      ++i;
    } else if (U16_IS_SURROGATE(unit)) {
      text.push_back(kReplacement);
    } else {
      text.push_back(unit);
    }
  }
  if (bytes.size() % 2 == 1) text.push_back(kReplacement);
  return text;
}

// DecodeOne decodes one GB18030 character with ICU: U+FFFD unless it is
// exactly one character.
char32_t DecodeGb(std::string_view character) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("GB18030", &status);
  if (U_FAILURE(status)) return kReplacement;
  UChar units[4];
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const std::int32_t length =
      ucnv_toUChars(converter, units, 4, character.data(),
                    static_cast<std::int32_t>(character.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status) || length == 0) return kReplacement;
  UChar32 c = 0;
  std::int32_t at = 0;
  U16_NEXT(units, at, length, c);
  return at == length ? static_cast<char32_t>(c) : kReplacement;
}

// FromGb18030 cuts the bytes into characters by GB18030's structure: one
// byte below 0x80; a lead byte 0x81..0xFE with a trail 0x40..0x7E or
// 0x80..0xFE; or four bytes lead, 0x30..0x39, lead, 0x30..0x39. Any other
// byte stands alone.
Text FromGb18030(std::string_view bytes) {
  auto in = [&](std::size_t i, int low, int high) {
    if (i >= bytes.size()) return false;
    const int b = static_cast<unsigned char>(bytes[i]);
    return b >= low && b <= high;
  };
  Text text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = 1;
    if (in(i, 0x81, 0xFE)) {
      if (in(i + 1, 0x30, 0x39) && in(i + 2, 0x81, 0xFE) && in(i + 3, 0x30, 0x39)) {
        length = 4;
      } else if (in(i + 1, 0x40, 0x7E) || in(i + 1, 0x80, 0xFE)) {
        length = 2;
      }
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    text.push_back(length == 1 ? (b < 0x80 ? b : kReplacement)
                               : DecodeGb(bytes.substr(i, length)));
    i += length;
  }
  return text;
}

bool IsUtf8(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                &status);
  return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

Text FromUtf8(std::string_view bytes) {
  Text text;
  std::vector<UChar> units(bytes.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  u_strFromUTF8(units.data(), static_cast<std::int32_t>(units.size()), &length, bytes.data(),
                static_cast<std::int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return text;
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U16_NEXT(units.data(), at, length, c);
    text.push_back(static_cast<char32_t>(c));
  }
  return text;
}

// HoldsOnALine: the text ends at its first 0x1A; CR, LF and CR LF end
// lines; the keyword is looked for in each line.
bool HoldsOnALine(const Text& text, const Text& keyword) {
  std::vector<Text> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == 0x1A) break;
    if (c == '\r' || c == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  for (const Text& line : lines) {
    for (std::size_t start = 0; start + keyword.size() <= line.size(); ++start) {
      if (std::equal(keyword.begin(), keyword.end(), line.begin() + static_cast<long>(start))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool ModelAutoHoldsKeyword(std::string_view file, std::string_view keyword) {
  if (ModelHoldsKeyword(file, keyword)) return true;
  if (keyword.empty() || !IsUtf8(keyword)) return false;
  const Text wanted = FromUtf8(keyword);
  for (const char32_t c : wanted) {
    if (c == '\r' || c == '\n' || c == 0x1A) return false;
  }
  using encodings::FileStart;
  switch (encodings::SniffFileStart(file.data(), file.size())) {
    case FileStart::kUtf8Mark:
      return false;
    case FileStart::kUtf16LeMark:
      return HoldsOnALine(FromUtf16(file.substr(2), false), wanted);
    case FileStart::kUtf16BeMark:
      return HoldsOnALine(FromUtf16(file.substr(2), true), wanted);
    case FileStart::kUtf16LeZeros:
      return HoldsOnALine(FromUtf16(file, false), wanted);
    case FileStart::kUtf16BeZeros:
      return HoldsOnALine(FromUtf16(file, true), wanted);
    case FileStart::kUnmarked:
      break;
  }
  if (IsUtf8(file.substr(0, file.find('\x1A')))) return false;
  return HoldsOnALine(FromGb18030(file), wanted);
}

}  // namespace kw::fuzz
