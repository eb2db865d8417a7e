// task_dialog_error_dialog.h: the error dialog of the Windows program.
//
// TaskDialogErrorDialog asks with the system's task dialog (Common
// Controls 6, which the program's manifest asks for): the caption, the
// text, the system's error icon and two buttons, "&OK" (the default) and
// "Abort", in that order. Escape and the close box count as OK. The dialog
// is modal to its owner, the main window once it is shown; before that
// (an error while the window is created) it has no owner.
//
//   kw::win32::TaskDialogErrorDialog dialog;
//   kw::ErrorReport report(dialog, "kwsearch");
//   dialog.SetOwner(main_window);
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/window/error_report.h"

namespace kw::win32 {

class TaskDialogErrorDialog final : public ErrorDialog {
 public:
  // `on_created` runs once the dialog's window exists, just before it is
  // shown; tests answer the dialog from there.
  explicit TaskDialogErrorDialog(std::function<void(HWND dialog)> on_created = {})
      : on_created_(std::move(on_created)) {}

  void SetOwner(HWND owner) { owner_ = owner; }

  // Ask throws std::runtime_error if the system cannot show the dialog.
  ErrorChoice Ask(const std::string& caption, const std::string& text) override;

 private:
  static HRESULT CALLBACK Callback(HWND dialog, UINT notification, WPARAM, LPARAM,
                                   LONG_PTR self);

  std::function<void(HWND)> on_created_;
  HWND owner_ = nullptr;
};

}  // namespace kw::win32
