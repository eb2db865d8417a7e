// EncodeText through the system's converters: UTF-8 to UTF-16 with
// MultiByteToWideChar (code page 65001, malformed input refused), then to
// code page 54936 or 950 with WideCharToMultiByte. Code page 950 is asked
// for no best-fit characters and to tell when it used its default one: a
// character Big5 lacks is refused, never replaced. UTF-16 big-endian is
// the little-endian form with each unit's bytes swapped.
// A system without code page 54936 (Wine has none) converts with GBK's
// code page 936, whose two-byte characters GB18030 stores alike: there a
// keyword with a character only GB18030's four-byte forms hold, or the
// euro sign (0x80 in GBK, A2E3 in GB18030), counts as one it cannot store.
#include <windows.h>

#include <string>

#include "platform/text_codec.h"

namespace kw::platform {

namespace {

bool WideFrom(std::string_view utf8, std::wstring* wide) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                             static_cast<int>(utf8.size()), wide->data(), length) == length;
}

bool CodePageFrom(const std::wstring& wide, UINT code_page, std::string* out) {
  // 54936 takes no flags and maps every character (the text is
  // well-formed); the others take the default character test.
  const bool gb18030 = code_page == 54936;
  const DWORD flags = gb18030 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used_default_out = gb18030 ? nullptr : &used_default;
  const int length = WideCharToMultiByte(code_page, flags, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         used_default_out);
  if (length <= 0 || used_default) return false;
  out->resize(static_cast<std::size_t>(length));
  const int written =
      WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()),
                          out->data(), length, nullptr, used_default_out);
  return written == length && !used_default;
}

}  // namespace

bool EncodeText(std::string_view utf8, TextCodec codec, std::string* out) {
  out->clear();
  if (utf8.empty()) return true;
  std::wstring wide;
  if (!WideFrom(utf8, &wide)) return false;
  switch (codec) {
    case TextCodec::kGb18030:
      if (IsValidCodePage(54936)) return CodePageFrom(wide, 54936, out);
      if (wide.find(L'\x20AC') != std::wstring::npos) return false;
      return CodePageFrom(wide, 936, out);
    case TextCodec::kBig5:
      return CodePageFrom(wide, 950, out);
    case TextCodec::kUtf16Le:
    case TextCodec::kUtf16Be:
      break;
  }
  const bool big_endian = codec == TextCodec::kUtf16Be;
  out->reserve(wide.size() * 2);
  for (const wchar_t unit : wide) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>((unit >> 8) & 0xFF);
    if (big_endian) {
      out->push_back(high);
      out->push_back(low);
    } else {
      out->push_back(low);
      out->push_back(high);
    }
  }
  return true;
}

bool DecodeCharacter(std::string_view bytes, TextCodec codec, std::string* utf8) {
  utf8->clear();
  if (bytes.empty() || bytes.size() > 4) return false;
  UINT code_page = 950;
  if (codec == TextCodec::kGb18030) code_page = IsValidCodePage(54936) ? 54936 : 936;
  wchar_t wide[4];
  const int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), wide, 4);
  if (units <= 0 || units > 2) return false;
  const auto lead = [](wchar_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto trail = [](wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  if (units == 2 && !(lead(wide[0]) && trail(wide[1]))) return false;
  if (units == 1 && (lead(wide[0]) || trail(wide[0]))) return false;
  char out[8];
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr);
  if (length <= 0) return false;
  utf8->assign(out, static_cast<std::size_t>(length));
  return true;
}

}  // namespace kw::platform
