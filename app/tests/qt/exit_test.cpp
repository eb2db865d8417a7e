// How the window program ends when the user chooses Abort: at once, with
// exit code 0, and without saving. Each case runs in a child process that
// makes its own application object.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/start_up.h"
#include "app/window/error_report.h"
#include "common/exceptions.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw::qt {
namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::FaultyFileSystem;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

constexpr char kOldSettings[] = "old folder\r\nold keyword\r\n*.rs\r\n";

// AbortingDialog answers Abort and tells stderr what it was asked.
struct AbortingDialog final : ErrorDialog {
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "asked: %s\n", text.substr(0, text.find('\r')).c_str());
    return ErrorChoice::kAbort;
  }
};

class WindowExitTest : public ::testing::Test {
 protected:
  // The child is a fork of this process, so it works in this test's tree
  // and the parent can look at the file it left.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    tree_.File("run/zj.ini", kOldSettings);
    tree_.File("data/bad.rs", "fn main\n");
    in_run_.emplace(tree_.Path("run"));
  }
  void TearDown() override { in_run_.reset(); }

  TempTree tree_;
  std::optional<CurrentFolderScope> in_run_;
};

// The children's programs: each makes the application object as kwsearch
// does and never returns.
int argc = 1;
char program_name[] = "kwsearch";
char* argv[] = {program_name, nullptr};

[[noreturn]] void SearchThatFails(const std::string& folder, const std::string& failing_file) {
  UseOwnDpiScaling();
  AbortingDialog dialog;
  KwApplication app(argc, argv, dialog);
  FaultyFileSystem fs;
  fs.FailReadOf(failing_file, EIO);
  MainWindow window(app.Report(), fs, 96);
  window.findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(folder));
  window.findChild<QLineEdit*>("Edit2")->setText("changed, never saved");
  window.show();
  window.findChild<QPushButton*>("Button1")->click();
  std::exit(3);  // never reached
}

[[noreturn]] void MainBodyThatFails() {
  UseOwnDpiScaling();
  AbortingDialog dialog;
  KwApplication app(argc, argv, dialog);
  std::exit(RunMainBody(app.Report(), [] { throw EFOpenError("no window today"); }));
}

TEST_F(WindowExitTest, AbortDuringASearchEndsWithZeroAndSavesNothing) {
  EXPECT_EXIT(SearchThatFails(tree_.Path("data"), tree_.Path("data/bad.rs")),
              ::testing::ExitedWithCode(0), "(^|\n)asked: [^\n]+\\.\n$");
  EXPECT_EQ(ReadWholeFile("zj.ini"), kOldSettings);
}

TEST_F(WindowExitTest, AbortOnAnErrorEscapingTheMainBodyEndsWithZero) {
  EXPECT_EXIT(MainBodyThatFails(), ::testing::ExitedWithCode(0), "(^|\n)asked: no window today\\.\n$");
}

}  // namespace
}  // namespace kw::qt
