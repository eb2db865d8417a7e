#include "app/qt/byte_text.h"

#include <cstdint>

#include "common/utf8.h"

namespace kw::qt {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + the byte: U+DC80..U+DCFF
constexpr char32_t kReplacementCharacter = 0xFFFD;

// KeptByteByByte: well-formed code points that a Qt text box would not keep.
bool KeptByteByByte(char32_t code_point) {
  return code_point == 0x2028 || code_point == 0x2029 || code_point == 0xFDD0 ||
         code_point == 0xFDD1;
}

}  // namespace

QString ToQString(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  AppendToQString(bytes, &text);
  return text;
}

void AppendToQString(std::string_view bytes, QString* out) {
  QString& text = *out;
  while (!bytes.empty()) {
    // A run of ASCII, which is most of any path, goes in at once.
    std::size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    if (ascii > 0) {
      text.append(QLatin1String(bytes.data(), static_cast<qsizetype>(ascii)));
      bytes.remove_prefix(ascii);
      continue;
    }
    char32_t code_point;
    std::size_t length = DecodeUtf8(bytes, &code_point);
    if (length != 0 && KeptByteByByte(code_point)) length = 0;
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(bytes[0]);
      text.append(QChar(static_cast<char16_t>(kEscapeBase + byte)));
      bytes.remove_prefix(1);
      continue;
    }
    if (code_point < 0x10000) {
      text.append(QChar(static_cast<char16_t>(code_point)));
    } else {
      text.append(QChar(QChar::highSurrogate(code_point)));
      text.append(QChar(QChar::lowSurrogate(code_point)));
    }
    bytes.remove_prefix(length);
  }
}

std::string FromQString(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
      AppendUtf8(QChar::surrogateToUcs4(unit, text[i + 1].unicode()), &bytes);
      ++i;
    } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      bytes.push_back(static_cast<char>(unit - kEscapeBase));
    } else if (QChar::isSurrogate(unit)) {
      AppendUtf8(kReplacementCharacter, &bytes);
    } else {
      AppendUtf8(unit, &bytes);
    }
  }
  return bytes;
}

}  // namespace kw::qt
