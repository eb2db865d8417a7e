/*
 * Drives TForm1 through its three events, creation, the search button and closing, with plain text
 * controls in place of a window. The form reads and writes "zj.ini" in the current folder, so the
 * fixture works inside a temporary one, and searches go through a file system that can be told to
 * fail. Each test fills the boxes, fires an event and compares the boxes, the log and the file
 * with what is expected. Failures count as much as successes: the tests pin down what is left in
 * the log when an exception cuts an event short.
 */
#include "app/tests/plain_controls.h"
#include "app/window/form1.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/window/form_description.h"
#include "common/exceptions.h"
#include "common/window_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::CurrentFolderScope;
using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;

// Looks the control up by name in the form's description. An unknown name throws, so a misspelt
// one fails the test instead of passing as an empty text.
std::string DesignText(std::string_view control) {
  for (const ControlDescription& description : kForm1Description.controls) {
    if (description.name == control) return std::string(description.text);
  }
  throw std::logic_error("no control " + std::string(control));
}

// The window's controls as plain texts, holding their design-time texts.
struct DesignedControls final : testing::PlainControls {
  DesignedControls()
      : PlainControls(DesignText("Edit1"), DesignText("Edit2"), DesignText("Edit3"),
                      DesignText("Memo1")) {}
};

// Ends every line with CR LF, the last one too, as the log's own text does; a log cut short in
// mid-line would not compare equal.
std::string Log(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A form over plain controls, working in a temporary current folder that
// holds "zj.ini" (when a test writes one) and a tree to search.
class Form1Test : public ::testing::Test {
 protected:
  // The folder has to exist before it can become the current one. FormCreate is not called here,
  // so the boxes keep their design-time texts until a test sets them.
  void SetUp() override {
    tree_.Folder("run");
    in_run_.emplace(tree_.Path("run"));
    form_.emplace(controls_, fs_);
  }
  // Undoes SetUp in reverse: the form goes first, then the current folder's scope, both before
  // tree_ is destroyed.
  void TearDown() override {
    form_.reset();
    in_run_.reset();
  }

  void WriteSettings(const std::string& bytes) { tree_.File("run/zj.ini", bytes); }

  // MakeTree gives a folder with one hit in it and one in a subfolder, so
  // the walk's order is fixed whatever order the system lists entries in.
  void MakeTree() {
    tree_.File("data/a.rs", "fn main() {}\n");
    tree_.File("data/b.txt", "fn main\n");
    tree_.File("data/sub/c.rs", "// c\nfn main() {}\n");
    // Matches *.rs but lacks "fn main", so it shows that the mask alone does not make a result.
    tree_.File("data/sub/d.rs", "fn helper() {}\n");
  }

  TempTree tree_;
  std::optional<CurrentFolderScope> in_run_;
  FaultyFileSystem fs_;
  DesignedControls controls_;
  // Declared last because the form is built over controls_ and fs_, which must outlive it.
  std::optional<TForm1> form_;
};

TEST_F(Form1Test, Form1IsTheFormWhileItLives) {
  EXPECT_EQ(Form1, &*form_);
  form_.reset();
  EXPECT_EQ(Form1, nullptr);
}

TEST_F(Form1Test, CreationLoadsTheSettingsOrLeavesWhatTheFailureLeft) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // no file at all when empty
    std::string edit1, edit2, edit3;
    std::string log;
    std::string error;  // "" when creation succeeds
  };
  const std::string design_log = DesignText("Memo1");
  const Case cases[] = {
      {"good", "C:\\src\r\nmain\r\n*.txt\r\n", "C:\\src", "main", "*.txt",
       std::string(kWelcomeLine), ""},
      {"one line", "only\r\n", "only", DesignText("Edit2"), DesignText("Edit3"), "only\r\n",
       "List index exceeds bounds (1)"},
      {"two lines", "a\r\nb\r\n", "a", "b", DesignText("Edit3"), "a\r\nb\r\n",
       "List index exceeds bounds (2)"},
      {"empty", "", DesignText("Edit1"), DesignText("Edit2"), DesignText("Edit3"), "",
       "List index exceeds bounds (0)"},
      {"missing", std::nullopt, DesignText("Edit1"), DesignText("Edit2"), DesignText("Edit3"),
       design_log, "Unable to open file \"zj.ini\": " + testing::SystemText(ENOENT, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file of the case before, which would otherwise be loaded by the "missing" case.
    // In the first case there is nothing to remove, and the result is ignored.
    std::remove("zj.ini");
    if (c.file) WriteSettings(*c.file);
    // Fresh controls for each case, since a failed creation leaves boxes untouched and texts from
    // an earlier case would show through.
    DesignedControls controls;
    TForm1 form(controls, fs_);

    std::string error;
    try {
      form.FormCreate();
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(controls.edit1.Text(), c.edit1);
    EXPECT_EQ(controls.edit2.Text(), c.edit2);
    EXPECT_EQ(controls.edit3.Text(), c.edit3);
    EXPECT_EQ(controls.memo1.Text(), c.log);
  }
}

// Of the four files, b.txt is left out by the mask and d.rs by the keyword, though b.txt does hold
// "fn main".
TEST_F(Form1Test, ASearchListsEachHitBetweenTheStartAndEndLines) {
  MakeTree();
  controls_.edit1.SetText(tree_.Path("data"));
  controls_.edit2.SetText("fn main");
  controls_.edit3.SetText("*.rs");
  form_->Button1Click();
  EXPECT_EQ(controls_.memo1.Text(),
            Log({std::string(kStartLine), tree_.Path("data/a.rs"), tree_.Path("data/sub/c.rs"),
                 std::string(kEndLine)}));
}

TEST_F(Form1Test, TheMaskComesFromTheMaskBox) {
  MakeTree();
  controls_.edit1.SetText(tree_.Path("data"));
  controls_.edit2.SetText("fn main");
  controls_.edit3.SetText("*.txt");
  form_->Button1Click();
  EXPECT_EQ(controls_.memo1.Text(), Log({std::string(kStartLine), tree_.Path("data/b.txt"),
                                         std::string(kEndLine)}));
}

TEST_F(Form1Test, ASecondSearchClearsEverythingFirst) {
  MakeTree();
  controls_.edit1.SetText(tree_.Path("data"));
  controls_.edit2.SetText("fn main");
  form_->Button1Click();
  // The added text has no line end and belongs to no search, so it is gone afterwards only if the
  // log is cleared as a whole.
  controls_.memo1.SetText(controls_.memo1.Text() + "typed by the user");
  controls_.edit2.SetText("held by no file");
  form_->Button1Click();
  EXPECT_EQ(controls_.memo1.Text(), Log({std::string(kStartLine), std::string(kEndLine)}));
}

// a.rs is found before the walk enters "sub", where reading c.rs fails. The exception leaves
// Button1Click before the end line is written, and the path already found stays in the log.
TEST_F(Form1Test, AFailedSearchKeepsWhatItFoundWithoutTheEndLine) {
  MakeTree();
  fs_.FailReadOf(tree_.Path("data/sub/c.rs"), EIO);
  controls_.edit1.SetText(tree_.Path("data"));
  controls_.edit2.SetText("fn main");
  EXPECT_THROW(form_->Button1Click(), EInOutError);
  EXPECT_EQ(controls_.memo1.Text(), Log({std::string(kStartLine), tree_.Path("data/a.rs")}));
  // The exception must not leave the file or the folders of the walk open.
  EXPECT_EQ(fs_.OpenFiles(), 0);
  EXPECT_EQ(fs_.OpenFolders(), 0);

  // The next search starts afresh; this one never reads the failing file.
  controls_.edit3.SetText("a*");
  form_->Button1Click();
  EXPECT_EQ(controls_.memo1.Text(), Log({std::string(kStartLine), tree_.Path("data/a.rs"),
                                         std::string(kEndLine)}));
}

// Closing puts the three boxes into the log as lines and saves those, so the log and the file end
// up with the same text. The action passed in comes back unchanged.
TEST_F(Form1Test, ClosingSavesTheThreeBoxesAndKeepsTheCloseAction) {
  controls_.edit1.SetText("C:\\src");
  controls_.edit2.SetText("main");
  controls_.edit3.SetText("*.txt");
  CloseAction action = CloseAction::kFree;
  form_->FormClose(action);
  EXPECT_EQ(action, CloseAction::kFree);
  // Spelled out as bytes to fix the line ends: each of the three lines, the last included, closes
  // with 0D 0A.
  const std::string expected_bytes = {0x43, 0x3A, 0x5C, 0x73, 0x72, 0x63, 0x0D, 0x0A, 0x6D, 0x61, 0x69,
                                      0x6E, 0x0D, 0x0A, 0x2A, 0x2E, 0x74, 0x78, 0x74, 0x0D, 0x0A};
  EXPECT_EQ(ReadWholeFile("zj.ini"), expected_bytes);
  EXPECT_EQ(controls_.memo1.Text(), "C:\\src\r\nmain\r\n*.txt\r\n");
}

TEST_F(Form1Test, ARefusedSaveLeavesTheThreeLinesInTheLog) {
  tree_.Folder("run/zj.ini");  // a folder of that name cannot become the file
  controls_.edit1.SetText("f");
  controls_.edit2.SetText("k");
  controls_.edit3.SetText("m");
  CloseAction action = CloseAction::kFree;
  try {
    form_->FormClose(action);
    FAIL() << "the save went through";
  } catch (const EFCreateError& error) {
    // Windows refuses a folder with 5, access denied.
    EXPECT_EQ(error.Message(),
              "Unable to create file \"zj.ini\": " + testing::SystemText(EISDIR, 5));
  }
  EXPECT_EQ(action, CloseAction::kFree);
  // The log is overwritten before the file is created, so the three lines are there even though
  // the save failed.
  EXPECT_EQ(controls_.memo1.Text(), "f\r\nk\r\nm\r\n");
}

TEST_F(Form1Test, AReadOnlySettingsFileIsRefused) {
  WriteSettings("old\r\nold\r\nold\r\n");
  // The unprivileged user must be able to reach the folder and write in it, so that the file's own
  // mode, 0444, is the only thing that can refuse the save.
  chmod(tree_.Root().c_str(), 0755);
  chmod(tree_.Path("run").c_str(), 0777);
  chmod("zj.ini", 0444);
  // Run as root, the save would ignore the file's mode and go through. The outcome comes back as
  // one string, the error and the log joined by "|".
  const std::optional<std::string> seen = testing::RunWithoutPrivileges([this] {
    controls_.edit1.SetText("new");
    CloseAction action = CloseAction::kFree;
    try {
      form_->FormClose(action);
      return std::string("saved");
    } catch (const EFCreateError& error) {
      return error.Message() + "|" + controls_.memo1.Text();
    }
  });
  if (!seen) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*seen, "Unable to create file \"zj.ini\": " + std::string(std::strerror(EACCES)) +
                       "|new\r\n" + DesignText("Edit2") + "\r\n" + DesignText("Edit3") + "\r\n");
  // The refusal comes before anything is cut off or written, so the old settings survive whole.
  EXPECT_EQ(ReadWholeFile("zj.ini"), "old\r\nold\r\nold\r\n");
}

}  // namespace
}  // namespace kw
