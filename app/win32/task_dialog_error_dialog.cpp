#include "app/win32/task_dialog_error_dialog.h"

#include <commctrl.h>

#include <stdexcept>

#include "platform/win32/wide_text.h"

namespace kw::win32 {

HRESULT CALLBACK TaskDialogErrorDialog::Callback(HWND dialog, UINT notification, WPARAM, LPARAM,
                                                 LONG_PTR self) {
  auto* error_dialog = reinterpret_cast<TaskDialogErrorDialog*>(self);
  if (notification == TDN_CREATED && error_dialog->on_created_) error_dialog->on_created_(dialog);
  return S_OK;
}

ErrorChoice TaskDialogErrorDialog::Ask(const std::string& caption, const std::string& text) {
  const std::wstring wide_caption = platform::win32::WideFromUtf8(caption);
  const std::wstring wide_text = platform::win32::WideFromUtf8(text);
  const TASKDIALOG_BUTTON buttons[] = {{IDOK, L"&OK"}, {IDABORT, L"Abort"}};

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner_ != nullptr && IsWindowVisible(owner_) ? owner_ : nullptr;
  config.hInstance = GetModuleHandleW(nullptr);
  // Escape and the close box end the dialog as cancelled: that is OK.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = wide_caption.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = wide_text.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = IDOK;
  config.pfCallback = &TaskDialogErrorDialog::Callback;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);

  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    throw std::runtime_error("the error dialog cannot be shown");
  }
  return pressed == IDABORT ? ErrorChoice::kAbort : ErrorChoice::kOk;
}

}  // namespace kw::win32
