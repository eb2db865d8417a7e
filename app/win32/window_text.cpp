#include "app/win32/window_text.h"

#include "common/text_lines.h"
#include "platform/win32/wide_text.h"

namespace kw::win32 {

namespace {

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

// LastCharacter is the box's last UTF-16 unit, or 0 for an empty box. It
// reads the box's own buffer rather than copying the whole text.
wchar_t LastCharacter(HWND memo) {
  const int length = GetWindowTextLengthW(memo);
  if (length == 0) return L'\0';
  const HLOCAL buffer = reinterpret_cast<HLOCAL>(SendMessageW(memo, EM_GETHANDLE, 0, 0));
  const auto* text = buffer != nullptr ? static_cast<const wchar_t*>(LocalLock(buffer)) : nullptr;
  if (text == nullptr) {
    const std::wstring copy = WideFromUtf8(WindowTextUtf8(memo));
    return copy.empty() ? L'\0' : copy.back();
  }
  const wchar_t last = text[length - 1];
  LocalUnlock(buffer);
  return last;
}

}  // namespace

std::string WindowTextUtf8(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return std::string();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return Utf8FromWide(text);
}

void SetWindowTextUtf8(HWND window, std::string_view text) {
  SetWindowTextW(window, WideFromUtf8(text).c_str());
}

namespace {

// AppendAtEnd adds `lines`, which end in CR LF, at the end of the box,
// after a line end of its own where the box's text lacks one.
void AppendAtEnd(HWND memo, std::string_view lines) {
  std::wstring addition;
  const wchar_t last = LastCharacter(memo);
  if (last != L'\0' && last != L'\r' && last != L'\n') addition = L"\r\n";
  addition += WideFromUtf8(lines);
  const int length = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(addition.c_str()));
}

}  // namespace

void EditLog::Append(std::string_view line) {
  std::string lines(line);
  lines += "\r\n";
  AppendAtEnd(memo_, lines);
}

void EditLog::AppendLines(std::string_view lines) {
  if (!lines.empty()) AppendAtEnd(memo_, WithCrLfLineEnds(lines));
}

int EditLog::Count() const { return static_cast<int>(SplitLines(Text()).size()); }

std::string EditLog::Line(int index) const {
  auto lines = SplitLines(Text());
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) ThrowListIndexError(index);
  return std::move(lines[static_cast<std::size_t>(index)]);
}

}  // namespace kw::win32
