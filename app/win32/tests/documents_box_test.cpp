// The check box "搜索文档内容" of the Windows window: where it stands, what it
// starts as, that it makes the search read documents in their text and
// count those it cannot read, that it is disabled during a search, and
// that the window remembers it in "zj-options.ini" without touching
// "zj.ini". The documents are made by the test from XML templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/main_window.h"
#include "app/win32/tests/option_box_fixture.h"
#include "app/win32/window_text.h"
#include "app/window/error_report.h"
#include "app/window/option_column.h"
#include "common/text_lines.h"
#include "platform/file_system.h"
#include "search/tests/document_zip.h"
#include "tests/support/temp_tree.h"

namespace kw::win32 {
namespace {

using kw::testing::ReadWholeFile;

class DocumentsBoxTest : public testing::OptionBoxFixture {
 protected:
  void SetUp() override {
    tree_.Folder("run");
    tree_.File("data/contract.docx",
               kw::testing::Docx(
                   "<w:p><w:r><w:t>合同</w:t></w:r><w:r><w:t>编号</w:t></w:r></w:p>"));
    tree_.File("data/note.txt", "合同编号\r\n");
    tree_.File("run/zj.ini", tree_.Path("data") + "\r\n合同编号\r\n*.*\r\n");
    Enter();
  }
  HWND Box() { return Control(kDocumentsBox); }
};

TEST_F(DocumentsBoxTest, TheBoxStandsInTheOptionColumnBetweenEncodingAndMatchingLines) {
  Make();
  const HWND box = Box();
  ExpectCheckBoxAt(box, kDocumentsBox);
  EXPECT_TRUE(IsWindowEnabled(box));
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), window_->Control(kEncodingBox.name), FALSE),
            box);
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), box, FALSE),
            window_->Control(kMatchingLinesBox.name));
}

TEST_F(DocumentsBoxTest, TheBoxChoosesHowDocumentsAreSearched) {
  const std::vector<std::string> both = {"data\\contract.docx", "data\\note.txt"};
  const std::vector<std::string> text_only = {"data\\note.txt"};
  const struct {
    const char* name;
    std::optional<std::string> options;  // zj-options.ini, if there is one
    bool click;                          // the box is clicked before the search
    bool checked;
    std::vector<std::string> found;
  } cases[] = {
      {"no options file: off", std::nullopt, false, false, text_only},
      {"remembered off", "documents=0\r\n", false, false, text_only},
      {"remembered on", "documents=1\r\n", false, true, both},
      {"remembered off, ticked", "documents=0\r\n", true, true, both},
      {"remembered on, cleared", "documents=1\r\n", true, false, text_only},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(tree_.Path("run/zj-options.ini").c_str());
    if (c.options) tree_.File("run/zj-options.ini", *c.options);
    Make();
    if (c.click) {
      SendMessageW(Box(), BM_SETCHECK,
                   SendMessageW(Box(), BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED
                                                                          : BST_CHECKED,
                   0);
      Click(Box());
    }
    EXPECT_EQ(SendMessageW(Box(), BM_GETCHECK, 0, 0) == BST_CHECKED, c.checked);
    Search();
    EXPECT_EQ(Found(), c.found);
    window_.reset();
  }
}

// Documents that cannot be read are searched as bytes, and the closing
// status line says how many there were.
TEST_F(DocumentsBoxTest, TheStatusLineCountsTheDocumentsThatCouldNotBeRead) {
  std::string broken = kw::testing::Docx("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  broken.resize(broken.size() / 2);
  tree_.File("data/broken.docx", broken);
  tree_.File("data/broken.xlsx", broken);
  tree_.File("run/zj-options.ini", "documents=1\r\n");
  Make();
  Search();
  EXPECT_EQ(Found(), (std::vector<std::string>{"data\\contract.docx", "data\\note.txt"}));
  EXPECT_NE(Status().find("，2 个文档无法读取，已按字节搜索"), std::string::npos) << Status();

  SendMessageW(Box(), BM_SETCHECK, BST_UNCHECKED, 0);
  Click(Box());
  Search();
  EXPECT_EQ(Status().find("文档"), std::string::npos) << Status();
}

TEST_F(DocumentsBoxTest, TheBoxIsDisabledDuringASearch) {
  Make();
  std::optional<bool> enabled_during;
  watch_.on_folder = [&] {
    if (!enabled_during) enabled_during = IsWindowEnabled(Box()) != FALSE;
  };
  Search();
  EXPECT_EQ(enabled_during, std::optional<bool>(false));
  EXPECT_TRUE(IsWindowEnabled(Box()));
}

TEST_F(DocumentsBoxTest, TheWindowRemembersTheBoxBesideZjIni) {
  const std::string settings = ReadWholeFile(tree_.Path("run/zj.ini"));
  Make();
  SendMessageW(Box(), BM_SETCHECK, BST_CHECKED, 0);
  Click(Box());
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  window_.reset();
  EXPECT_NE(ReadWholeFile(tree_.Path("run/zj-options.ini")).find("documents=1\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), settings);
  Make();
  EXPECT_EQ(SendMessageW(Box(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(dialog_.texts.empty());
}

}  // namespace
}  // namespace kw::win32
