#include "app/win32/window_text.h"

#include <richedit.h>

#include <algorithm>
#include <vector>

#include "app/window/log_feed.h"
#include "common/text_lines.h"
#include "platform/win32/wide_text.h"

namespace kw::win32 {

namespace {

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

// TextLength is the box's length in its own character positions.
LONG TextLength(HWND memo) {
  GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<LONG>(
      SendMessageW(memo, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0));
}

// LastCharacter is the box's last character (CR for a line end), or 0 for
// an empty box. It reads that one character rather than the whole text.
wchar_t LastCharacter(HWND memo) {
  const LONG length = TextLength(memo);
  if (length <= 0) return L'\0';
  wchar_t last[2] = {};
  TEXTRANGEW range{{length - 1, length}, last};
  SendMessageW(memo, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  return last[0];
}

// kUndoLimit is the rich edit's own default depth of its undo stack, given
// back once an append is in.
constexpr WPARAM kUndoLimit = 100;

// UndoOff keeps the box from recording undo steps while it lives. An append
// cannot be undone (the box empties its undo stack after it) and yet the
// box records a step for every run and every change of format that goes in;
// under Wine that recording is most of the cost of a batch of marked lines
// (bench/window_log_win32: 14,000 marked lines in 1.8 to 2.0 s with it, 0.7
// s without).
class UndoOff {
 public:
  explicit UndoOff(HWND memo) : memo_(memo) { SendMessageW(memo_, EM_SETUNDOLIMIT, 0, 0); }
  ~UndoOff() { SendMessageW(memo_, EM_SETUNDOLIMIT, kUndoLimit, 0); }
  UndoOff(const UndoOff&) = delete;
  UndoOff& operator=(const UndoOff&) = delete;

 private:
  HWND memo_;
};

// SelectEnd puts the caret at the box's end and returns where that is.
LONG SelectEnd(HWND memo) {
  const LONG length = TextLength(memo);
  CHARRANGE end{length, length};
  SendMessageW(memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  return length;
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
  SelectEnd(memo);
  const UndoOff no_undo(memo);
  SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(addition.c_str()));
}

}  // namespace

namespace {

// RichText is a rich edit's whole text, a line end as one CR, or with
// `crlf` as CR LF.
std::wstring RichText(HWND log, bool crlf) {
  GETTEXTLENGTHEX asked{static_cast<DWORD>(GTL_NUMCHARS | GTL_PRECISE | (crlf ? GTL_USECRLF : 0)),
                        1200};
  const auto length =
      static_cast<std::size_t>(SendMessageW(log, EM_GETTEXTLENGTHEX,
                                            reinterpret_cast<WPARAM>(&asked), 0));
  std::wstring text(length + 1, L'\0');
  GETTEXTEX wanted{};
  wanted.cb = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
  wanted.flags = crlf ? GT_USECRLF : GT_DEFAULT;
  wanted.codepage = 1200;
  const LRESULT got = SendMessageW(log, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&wanted),
                                   reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
  return text;
}

}  // namespace

std::wstring LogText(HWND log) { return RichText(log, false); }

void CopyPlainText(HWND log) {
  CHARRANGE selection{};
  SendMessageW(log, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  if (selection.cpMax <= selection.cpMin) return;
  std::wstring selected(static_cast<std::size_t>(selection.cpMax - selection.cpMin) + 1, L'\0');
  const LRESULT got =
      SendMessageW(log, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(selected.data()));
  selected.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
  // The box's line ends, one CR each, as the plain text's CR LF.
  std::wstring text;
  text.reserve(selected.size() + selected.size() / 8);
  for (std::size_t i = 0; i < selected.size(); ++i) {
    text.push_back(selected[i]);
    if (selected[i] == L'\r' && (i + 1 == selected.size() || selected[i + 1] != L'\n')) {
      text.push_back(L'\n');
    }
  }
  if (!OpenClipboard(log)) return;
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    if (void* locked = GlobalLock(memory); locked != nullptr) {
      std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(locked));
      GlobalUnlock(memory);
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

void EditLog::Append(std::string_view line) {
  std::string lines(line);
  lines += "\r\n";
  AppendAtEnd(memo_, lines);
}

void EditLog::AppendLines(std::string_view lines) {
  if (!lines.empty()) AppendAtEnd(memo_, WithCrLfLineEnds(lines));
}

void EditLog::AppendMarkedLines(std::string_view lines, std::span<const LineMark> marks) {
  if (marks.empty()) {
    AppendLines(lines);
    return;
  }
  if (lines.empty()) return;
  // The batch as pieces that alternate between plain text and a mark.
  std::vector<std::pair<std::wstring, bool>> pieces;
  std::wstring plain_piece;
  const wchar_t last = LastCharacter(memo_);
  if (last != L'\0' && last != L'\r' && last != L'\n') plain_piece = L"\r\n";
  auto mark = marks.begin();
  std::size_t index = 0;
  ForEachLine(lines, [&](std::string_view line) {
    std::size_t done = 0;
    for (; mark != marks.end() && mark->line == index; ++mark) {
      const std::size_t begin = std::clamp(mark->span.begin, done, line.size());
      const std::size_t end = std::clamp(mark->span.end, begin, line.size());
      if (begin == end) continue;
      plain_piece += WideFromUtf8(line.substr(done, begin - done));
      pieces.emplace_back(std::move(plain_piece), false);
      plain_piece.clear();
      pieces.emplace_back(WideFromUtf8(line.substr(begin, end - begin)), true);
      done = end;
    }
    plain_piece += WideFromUtf8(line.substr(done));
    plain_piece += L"\r\n";
    ++index;
    return true;
  });
  pieces.emplace_back(std::move(plain_piece), false);
  // The batch goes in as one insert of Rich Text, the marks as its groups:
  // a format set on each mark's range afterwards would have the box find
  // the range from its start (Wine's rich edit walks its paragraphs for
  // that), and typing the pieces in one by one costs an insert each.
  // Everything but printable ASCII is written as \uN, so the text comes
  // back as it was given.
  std::string rtf = "{\\rtf1\\ansi{\\colortbl ;\\red" +
                    std::to_string((kHitBackground >> 16) & 0xFF) + "\\green" +
                    std::to_string((kHitBackground >> 8) & 0xFF) + "\\blue" +
                    std::to_string(kHitBackground & 0xFF) + ";}";
  for (const auto& [piece, is_hit] : pieces) {
    if (piece.empty()) continue;
    if (is_hit) rtf += "{\\b\\highlight1 ";
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const wchar_t c = piece[i];
      if (c == L'\r') {
        if (i + 1 < piece.size() && piece[i + 1] == L'\n') ++i;
        rtf += "\\par\n";
      } else if (c == L'\\' || c == L'{' || c == L'}') {
        rtf += '\\';
        rtf += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7F) {
        rtf += static_cast<char>(c);
      } else {
        rtf += "\\u" + std::to_string(static_cast<short>(c)) + "?";
      }
    }
    if (is_hit) rtf += "}";
  }
  rtf += "}";
  SelectEnd(memo_);
  SETTEXTEX set{ST_SELECTION, CP_ACP};
  const UndoOff no_undo(memo_);
  SendMessageW(memo_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set),
               reinterpret_cast<LPARAM>(rtf.c_str()));
  SendMessageW(memo_, EM_SCROLLCARET, 0, 0);
}

std::string EditLog::Text() const { return Utf8FromWide(RichText(memo_, true)); }

int EditLog::Count() const { return static_cast<int>(SplitLines(Text()).size()); }

std::string EditLog::Line(int index) const {
  auto lines = SplitLines(Text());
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) ThrowListIndexError(index);
  return std::move(lines[static_cast<std::size_t>(index)]);
}

}  // namespace kw::win32
