// temp_tree.h: a real temporary folder tree for tests, removed afterwards.
//
//   TempTree tree;
//   tree.File("src/a.rs", "fn main() {}\n");
//   tree.Folder("empty");
//   tree.Link("src/up", "..");
//   SearchFolder(..., tree.Path("src"), ...);
#pragma once

#include <string>
#include <string_view>

namespace kw::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Root is the tree's folder, without a trailing delimiter.
  const std::string& Root() const { return root_; }
  // Path is Root() + "/" + relative, every "/" written as the system's own
  // delimiter ("\" on Windows).
  std::string Path(std::string_view relative) const;

  // File writes `content` to `relative`, creating folders on the way.
  void File(std::string_view relative, std::string_view content);
  void Folder(std::string_view relative);
  // Link makes `relative` a symbolic link to `target`.
  void Link(std::string_view relative, std::string_view target);

 private:
  std::string root_;
};

// ReadWholeFile returns the bytes of `path` ("" if it cannot be read).
std::string ReadWholeFile(const std::string& path);

// CurrentFolderScope changes the current folder and restores it on exit.
class CurrentFolderScope {
 public:
  explicit CurrentFolderScope(const std::string& folder);
  ~CurrentFolderScope();
  CurrentFolderScope(const CurrentFolderScope&) = delete;
  CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace kw::testing
