// found_file_actions.h: the found-file actions (app/window/found_file_actions.h)
// on a freedesktop desktop.
//
// ShowInFolder calls org.freedesktop.FileManager1 ShowItems over the
// session bus, so the file manager opens the folder with the file selected;
// where no file manager answers (or there is no session bus), the folder is
// opened by the desktop's default application. Open hands the file to the
// default application; CopyPath puts the path on the clipboard.
//
//   kw::qt::DesktopFoundFileActions actions;
//   actions.ShowInFolder("/home/me/src/main.rs");
#pragma once

#include <string>

#include "app/window/found_file_actions.h"

namespace kw::qt {

class DesktopFoundFileActions final : public FoundFileActions {
 public:
  void ShowInFolder(const std::string& path) override;
  void Open(const std::string& path) override;
  void CopyPath(const std::string& path) override;
};

}  // namespace kw::qt
