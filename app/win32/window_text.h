// window_text.h: the text of a Win32 window or control as UTF-8, and the
// two multi-line box adapters the window logic works through.
//
// EditBox is a TextBox over a single-line EDIT control (the folder, keyword
// and mask boxes); EditLog is the ResultsLog over the multi-line rich edit
// control of the results log (MSFTEDIT_CLASS), which can show a hit marked.
// Both pass texts through unchanged, converted between UTF-8 and the
// system's UTF-16 only.
//
//   kw::win32::EditBox folder(edit1_handle);
//   folder.SetText("D:\\salvo");
//   kw::win32::EditLog log(memo1_handle);
//   log.Append("搜索开始....");   // the box's text now ends in CR LF
#pragma once

#include <windows.h>

#include <string>
#include <span>
#include <string_view>

#include "common/results_log.h"
#include "common/text_box.h"

namespace kw::win32 {

std::string WindowTextUtf8(HWND window);
void SetWindowTextUtf8(HWND window, std::string_view text);

// LogText is a rich edit's text as it keeps it, a line end as one CR, so
// that it counts as the box's character positions do.
std::wstring LogText(HWND log);

// CopyPlainText puts the rich edit's selection on the clipboard as plain
// text (CF_UNICODETEXT, line ends as CR LF), without its formats.
void CopyPlainText(HWND log);

class EditBox final : public TextBox {
 public:
  explicit EditBox(HWND edit) : edit_(edit) {}
  std::string Text() const override { return WindowTextUtf8(edit_); }
  void SetText(std::string_view text) override { SetWindowTextUtf8(edit_, text); }

 private:
  HWND edit_;
};

// EditLog keeps the log's text in the box itself, lines separated by
// CR LF, so what the user types into the box is part of it. Append adds at
// the end without rewriting the rest, so a long list of results costs no
// more per line than a short one, and scrolls the new line into view. The
// box must have no text limit (EM_EXLIMITTEXT), or appends would stop at
// 32,767 characters. A rich edit keeps a paragraph's end as one CR and
// gives its text with CR LF (WM_GETTEXT), so its character positions count
// a line end as one. AppendMarkedLines shows each mark bold on a light
// background (kHitBackground), with the box drawn once for the batch. An
// append cannot be undone and records no undo steps; what the user types
// afterwards can be undone as in any box.
class EditLog final : public ResultsLog {
 public:
  explicit EditLog(HWND memo) : memo_(memo) {}
  void SetText(std::string_view text) override { SetWindowTextUtf8(memo_, text); }
  // Text asks for CR LF line ends (GT_USECRLF), however the box keeps them.
  std::string Text() const override;
  void Append(std::string_view line) override;
  // AppendLines adds the whole batch in one replacement of the selection.
  void AppendLines(std::string_view lines) override;
  void AppendMarkedLines(std::string_view lines, std::span<const LineMark> marks) override;
  int Count() const override;
  std::string Line(int index) const override;

 private:
  HWND memo_;
};

}  // namespace kw::win32
