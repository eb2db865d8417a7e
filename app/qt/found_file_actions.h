// found_file_actions.h: what the window does with a file that a search
// found, through the desktop's own services.
//
// FoundFileActions is what the results log's double click and context menu
// call; DesktopFoundFileActions does it on a freedesktop desktop:
//
//   ShowInFolder  the file manager opens the file's folder with the file
//                 selected (org.freedesktop.FileManager1 ShowItems over the
//                 session bus); where no file manager answers, the folder
//                 is opened by the desktop's default application;
//   Open          the file opens in the desktop's default application;
//   CopyPath      the path goes to the clipboard.
//
// Paths are UTF-8 as the log holds them; a relative one is taken from the
// current folder.
//
//   kw::qt::DesktopFoundFileActions actions;
//   actions.ShowInFolder("/home/me/src/main.rs");
#pragma once

#include <string>

namespace kw::qt {

class FoundFileActions {
 public:
  virtual ~FoundFileActions() = default;
  virtual void ShowInFolder(const std::string& path) = 0;
  virtual void Open(const std::string& path) = 0;
  virtual void CopyPath(const std::string& path) = 0;
};

class DesktopFoundFileActions final : public FoundFileActions {
 public:
  void ShowInFolder(const std::string& path) override;
  void Open(const std::string& path) override;
  void CopyPath(const std::string& path) override;
};

}  // namespace kw::qt
