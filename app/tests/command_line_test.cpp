// `kwsearch FOLDER`: the folder named on the command line goes into the
// folder box byte for byte, the other boxes keep what "zj.ini" has, and a
// close saves it like any input; a second word is an error dialog.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/window/error_report.h"
#include "app/window/search_session.h"
#include "common/text_box.h"
#include "settings/settings_file.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::CurrentFolderScope;
using testing::ReadWholeFile;
using testing::TempTree;

// The boxes and the log start empty, so whatever a case finds in them came from "zj.ini", the
// command line or the session itself.
struct Controls final : FormControls {
  TextBox& Edit1() override { return edit1; }
  TextBox& Edit2() override { return edit2; }
  TextBox& Edit3() override { return edit3; }
  ResultsLog& Memo1() override { return memo1; }
  PlainTextBox edit1{""};
  PlainTextBox edit2{""};
  PlainTextBox edit3{""};
  LineList memo1{""};
};

class QuietView final : public SearchView {
 public:
  void SetButtonCaption(std::string_view) override {}
  void SetInputsReadOnly(bool) override {}
  void SetStatusText(std::string_view) override {}
  void ProcessEvents() override {}
  void CloseSoon() override {}
};

// Answers every question with OK and keeps its text, so a case can check how many dialogs came up
// as well as what they said.
class KeptDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    texts.push_back(text);
    return ErrorChoice::kOk;
  }
  std::vector<std::string> texts;
};

TEST(CommandLineTest, AFolderOnTheCommandLineGoesIntoTheFolderBox) {
  const struct {
    const char* name;
    // No word and one empty word differ: {} leaves the remembered folder in the box, while {""}
    // puts the empty text there.
    std::vector<std::string> arguments;
    std::string folder;  // what the box and then "zj.ini" hold
    std::string error;   // the dialog's message, if any
  } cases[] = {
      {"no word", {}, "/remembered", ""},
      {"spaces, CJK and bytes that are not UTF-8",
       {"/home/me/my files/合同 2024/lat\xE9\xFF"},
       "/home/me/my files/合同 2024/lat\xE9\xFF",
       ""},
      {"an empty word", {""}, "", ""},
      {"a Windows folder", {"C:\\Users\\me\\文档"}, "C:\\Users\\me\\文档", ""},
      {"two words",
       {"/a", "/b c"},
       "/remembered",
       std::string(kTooManyArgumentsMessage) + " \"/a\" \"/b c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    // The three lines fill the folder, keyword and mask boxes in that order; all differ, so a
    // value in the wrong box would show.
    tree.File("run/zj.ini", "/remembered\r\nneedle\r\n*.txt\r\n");
    CurrentFolderScope in_run(tree.Path("run"));
    Controls controls;
    QuietView view;
    KeptDialog dialog;
    ErrorReport report(dialog, "kwsearch");
    testing::FaultyFileSystem fs;
    SearchSession session(view, report, controls, fs);
    session.Create();
    // Create must come first: it loads "/remembered" into the folder box, and the argument then
    // replaces it. With two words nothing is replaced, so "/remembered" stays.
    session.TakeArguments(c.arguments);
    EXPECT_EQ(controls.edit1.Text(), c.folder);
    EXPECT_EQ(controls.edit2.Text(), "needle");
    EXPECT_EQ(controls.edit3.Text(), "*.txt");
    if (c.error.empty()) {
      EXPECT_TRUE(dialog.texts.empty());
    } else {
      // Comparing the whole list also proves that the error was shown exactly once.
      EXPECT_EQ(dialog.texts, std::vector<std::string>{ErrorDialogText(c.error)});
    }
    ASSERT_TRUE(session.RequestClose());
    // The file is written back from the boxes, one line each. For the empty word it therefore
    // begins with a bare line end: "\r\nneedle\r\n*.txt\r\n".
    EXPECT_EQ(ReadWholeFile(tree.Path("run/zj.ini")), c.folder + "\r\nneedle\r\n*.txt\r\n");
  }
}

}  // namespace
}  // namespace kw
