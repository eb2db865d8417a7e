// option_box_fixture.h: the Windows window on a tree of a test's own, for
// the tests of the option column's boxes.
//
// A test's SetUp writes its files under tree_ (its "zj.ini" in "run") and
// calls Enter; Make opens the window there, through watch_, whose
// on_folder runs on the window's thread each time the walk starts reading
// a folder. Found lists the paths the log found under found_under_ (the
// tree's root unless set), sorted.
//
//   class MyBoxTest : public kw::win32::testing::OptionBoxFixture { ... };
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/win32/main_window.h"
#include "app/win32/window_text.h"
#include "app/window/error_report.h"
#include "app/window/option_column.h"
#include "common/text_lines.h"
#include "platform/file_system.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/errors_kept.h"
#include "tests/support/temp_tree.h"

namespace kw::win32::testing {

class FolderWatch final : public kw::testing::AlteringFileSystem {
 public:
  FolderWatch() : AlteringFileSystem(platform::NativeFileSystem()) {}
  std::function<void()> on_folder;
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    if (on_folder) on_folder();
    AlteringFileSystem::ReadFolder(base, mask, reading);
  }
};

class OptionBoxFixture : public ::testing::Test {
 protected:
  // Enter makes "run" the current folder, where the test put "zj.ini".
  void Enter() { in_run_.emplace(tree_.Path("run")); }
  void TearDown() override {
    window_.reset();
    MSG message;  // a WM_QUIT that a test left behind
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    in_run_.reset();
  }

  void Make() { window_.emplace(report_, watch_, 96); }
  HWND Control(const OptionPlace& place) { return window_->Control(place.name); }
  void Click(HWND control) {
    SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
  }
  // Tick checks the box and tells the window, as a click does.
  void Tick(const OptionPlace& place) {
    SendMessageW(Control(place), BM_SETCHECK, BST_CHECKED, 0);
    Click(Control(place));
  }
  void Search() { Click(window_->Control("Button1")); }
  std::vector<std::string> Found() {
    std::vector<std::string> found;
    const std::string root = (found_under_.empty() ? tree_.Root() : found_under_) + "\\";
    for (const std::string& line : SplitLines(WindowTextUtf8(window_->Control("Memo1")))) {
      if (line.rfind(root, 0) == 0) found.push_back(line.substr(root.size()));
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string Status() { return WindowTextUtf8(window_->Control("StatusBand")); }
  // ExpectCheckBoxAt checks that `box` is a check box with `at`'s caption,
  // standing where `at` says in the window.
  void ExpectCheckBoxAt(HWND box, const OptionPlace& at) {
    EXPECT_EQ(WindowTextUtf8(box), at.text);
    RECT place;
    GetWindowRect(box, &place);
    MapWindowPoints(nullptr, window_->Handle(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, at.left);
    EXPECT_EQ(place.top, at.top);
    EXPECT_EQ(place.right - place.left, at.width);
    EXPECT_EQ(place.bottom - place.top, at.height);
    EXPECT_EQ(GetWindowLongW(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  }

  kw::testing::TempTree tree_;
  std::string found_under_;
  std::optional<kw::testing::CurrentFolderScope> in_run_;
  kw::testing::ErrorsKept dialog_;
  ErrorReport report_{dialog_, "kwsearch"};
  FolderWatch watch_;
  std::optional<MainWindow> window_;
};

}  // namespace kw::win32::testing
