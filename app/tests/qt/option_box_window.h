// option_box_window.h: the window that the option column's box tests
// drive, over a tree of their own.
//
// Each test makes a tree (Tree(): its "run" folder holds zj.ini and the
// window's other settings, the current folder once Enter() is called),
// then the window (Make(), again to see what a closed window remembered),
// clicks and reads it. The window opens its files through Watch(), which
// can look at the window in the middle of a search. Reset() ends it all,
// the window first (it saves its settings into the current folder).
//
// Threads: the tests' own (the Qt thread).
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/qt/main_window.h"
#include "app/tests/qt/test_application.h"
#include "app/window/form_description.h"
#include "app/window/option_column.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

class OptionBoxWindow {
 public:
  // Tree is the test's tree, made on first use, with its "run" folder.
  kw::testing::TempTree& Tree() {
    if (!tree_) {
      tree_.emplace();
      tree_->Folder("run");
    }
    return *tree_;
  }
  // Enter makes the tree's "run" folder the current one.
  void Enter() {
    in_run_.emplace(Tree().Path("run"));
    TestDialog().Clear();
  }
  void Reset() {
    window_.reset();
    in_run_.reset();
    tree_.reset();
  }

  // Make makes a new window (the one before closes without its close
  // event: call Window().close() to have it save its settings).
  void Make() {
    window_.reset();
    watch_.emplace(platform::NativeFileSystem());
    window_ =
        std::make_unique<MainWindow>(TestReport(), *watch_, 96, std::chrono::milliseconds(0), 1);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  MainWindow& Window() { return *window_; }
  kw::testing::OpenWatch& Watch() { return *watch_; }

  void ClickSearch() {
    QTest::mouseClick(window_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  // EnabledWhileSearching is what `enabled` said when the search first
  // opened a file (nothing where it opened none): a box's state in the
  // middle of a search.
  std::optional<bool> EnabledWhileSearching(const std::function<bool()>& enabled) {
    std::optional<bool> seen;
    watch_->on_open = [&] {
      if (!seen) seen = enabled();
    };
    ClickSearch();
    watch_->on_open = nullptr;
    return seen;
  }
  QCheckBox& Box(const OptionPlace& place) {
    return *window_->findChild<QCheckBox*>(Text(place.name));
  }
  // ClickIndicator clicks the box's indicator, as a user does: the box's
  // middle may lie past its short caption, where a click does nothing.
  static void ClickIndicator(QCheckBox& box) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
  }
  QString Status() { return window_->findChild<QLabel*>(Text(kStatusBand.name))->text(); }
  // Log is the log between its start and end lines.
  QStringList Log() {
    QStringList lines = Text(window_->Form().Memo1().Text()).split("\r\n");
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    if (lines.size() >= 2) lines = lines.mid(1, lines.size() - 2);
    return lines;
  }

  static QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }

 private:
  std::optional<kw::testing::TempTree> tree_;
  std::optional<kw::testing::CurrentFolderScope> in_run_;
  std::optional<kw::testing::OpenWatch> watch_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kw::qt::testing
