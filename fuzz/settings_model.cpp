#include "fuzz/settings_model.h"

#include <unicode/ustring.h>

namespace kw::fuzz {

namespace {

std::string Utf16ToUtf8ByIcu(std::string_view bytes, bool little_endian) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(little_endian ? first | second << 8
                                                        : first << 8 | second));
  }
  std::string text(units.size() * 3 + 3, '\0');
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(text.data(), static_cast<std::int32_t>(text.size()), &length, units.data(),
                     static_cast<std::int32_t>(units.size()), 0xFFFD, nullptr, &status);
  text.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  if (bytes.size() % 2 != 0) text += "\xEF\xBF\xBD";
  return text;
}

std::string Decoded(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8ByIcu(bytes.substr(2), true);
  if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8ByIcu(bytes.substr(2), false);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> ModelSettingsLines(std::string_view file_bytes) {
  const std::string text = Decoded(file_bytes);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsLineEnd(c)) {
      line.push_back(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (i + 1 < text.size() && IsLineEnd(text[i + 1]) && text[i + 1] != c) ++i;
  }
  if (!text.empty() && !IsLineEnd(text.back())) lines.push_back(line);
  return lines;
}

}  // namespace kw::fuzz
