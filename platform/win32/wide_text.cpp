#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace kw::platform::win32 {

namespace {
constexpr UINT kUtf8CodePage = 65001;
}

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(kUtf8CodePage, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(kUtf8CodePage, 0, text.data(), length, wide.data(), units);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int length = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(kUtf8CodePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(kUtf8CodePage, 0, text.data(), length, narrow.data(), bytes, nullptr,
                      nullptr);
  return narrow;
}

}  // namespace kw::platform::win32
