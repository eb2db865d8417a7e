// shell_found_file_actions.h: the found-file actions
// (app/window/found_file_actions.h) through the Windows shell.
//
// ShowInFolder opens the file's folder in Explorer with the file selected
// (SHOpenFolderAndSelectItems), or the folder alone where the shell cannot
// select it; Open hands the file to its default application (ShellExecuteW
// "open"); CopyPath puts the path on the clipboard as Unicode text.
//
//   kw::win32::ShellFoundFileActions actions(window_handle);
//   actions.ShowInFolder("C:\\src\\main.rs");
#pragma once

#include <windows.h>

#include <string>

#include "app/window/found_file_actions.h"

namespace kw::win32 {

class ShellFoundFileActions final : public FoundFileActions {
 public:
  // `owner` is the window that owns the clipboard and any message the
  // shell shows; it may be changed later.
  explicit ShellFoundFileActions(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  void ShowInFolder(const std::string& path) override;
  void Open(const std::string& path) override;
  void CopyPath(const std::string& path) override;

 private:
  HWND owner_;
};

}  // namespace kw::win32
