// found_file_actions.h: what the window does with a file that a search
// found, through the desktop's own services.
//
// The results log's double click on a result line calls ShowInFolder; its
// context menu adds three entries beside the usual editing actions, named
// by the texts below and calling Open, ShowInFolder and CopyPath. They act
// on the line under the mouse and are enabled only where IsResultLine
// (result_line.h) holds. Each front end implements FoundFileActions with
// its toolkit's and its system's services:
//
//   ShowInFolder  the file manager opens the file's folder with the file
//                 selected, where the desktop can; otherwise the folder;
//   Open          the file opens in the desktop's default application;
//   CopyPath      the path goes to the clipboard as text.
//
// With matching lines shown, the same entries act on a matching line's
// file; a double click on a matching line opens the file (Open), and the
// menu adds "复制匹配行", which copies the line's text (CopyText).
//
// Paths are UTF-8 as the log holds them; a relative one is taken from the
// current folder.
#pragma once

#include <string>

namespace kw {

inline constexpr char kOpenFileAction[] = "打开文件";
inline constexpr char kShowInFolderAction[] = "打开所在文件夹";
inline constexpr char kCopyPathAction[] = "复制路径";
inline constexpr char kCopyMatchingLineAction[] = "复制匹配行";

class FoundFileActions {
 public:
  virtual ~FoundFileActions() = default;
  virtual void ShowInFolder(const std::string& path) = 0;
  virtual void Open(const std::string& path) = 0;
  virtual void CopyPath(const std::string& path) = 0;
  // CopyText puts any text on the clipboard; by default as CopyPath does.
  virtual void CopyText(const std::string& text) { CopyPath(text); }
};

}  // namespace kw
