/*
 * Chooses a decoding from the leading mark and produces UTF-8. Both file decoders strip a UTF-16
 * mark before Utf16ToUtf8 runs, since it looks for none itself; it joins surrogate pairs and
 * passes each code point to AppendUtf8. Text without a UTF-16 mark skips that conversion.
 */
#include "settings/text_encoding.h"

#include <cstdint>

#include "common/utf8.h"

namespace kw {
namespace {

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order) {
  const std::size_t unit_count = bytes.size() / 2;
  const auto unit_at = [bytes, order](std::size_t index) -> char32_t {
    // Made unsigned first, because a signed char of 0xD8 would spread its sign over the other
    // byte.
    const auto first = static_cast<std::uint8_t>(bytes[2 * index]);
    const auto second = static_cast<std::uint8_t>(bytes[2 * index + 1]);
    return order == ByteOrder::kLittleEndian ? char32_t{first} | char32_t{second} << 8
                                             : char32_t{first} << 8 | char32_t{second};
  };

  std::string text;
  // A two-byte unit gives at most three UTF-8 bytes and a four-byte pair gives four, so whole
  // units fit.
  text.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < unit_count; ++i) {
    char32_t code_point = unit_at(i);
    if (IsHighSurrogate(code_point)) {
      if (i + 1 < unit_count && IsLowSurrogate(unit_at(i + 1))) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00);
        ++i;
      } else {
        // The next unit is not consumed, so D800 0061 gives U+FFFD and then a.
        code_point = kReplacementCharacter;
      }
    } else if (IsLowSurrogate(code_point)) {
      code_point = kReplacementCharacter;
    }
    AppendUtf8(code_point, &text);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(kReplacementCharacter, &text);
  return text;
}

std::string DecodeFileText(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LittleEndianMark)) {
    return Utf16ToUtf8(bytes.substr(kUtf16LittleEndianMark.size()), ByteOrder::kLittleEndian);
  }
  if (bytes.starts_with(kUtf16BigEndianMark)) {
    return Utf16ToUtf8(bytes.substr(kUtf16BigEndianMark.size()), ByteOrder::kBigEndian);
  }
  if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  return std::string(bytes);
}

void DecodeFileTextInPlace(std::string& bytes) {
  const std::string_view view(bytes);
  if (view.starts_with(kUtf16LittleEndianMark) || view.starts_with(kUtf16BigEndianMark)) {
    // The view points into bytes, so the result is built apart before bytes is overwritten.
    std::string text = DecodeFileText(view);
    bytes = std::move(text);
    return;
  }
  if (view.starts_with(kUtf8Mark)) bytes.erase(0, kUtf8Mark.size());
}

}  // namespace kw
