// The check boxes "正则表达式" and "多个关键词" of the Windows window: where
// they stand, that they are off at first and make the keyword a pattern, a
// query of words, that a pattern that does not compile or a malformed query
// is no search and the status line says why, that they are disabled during
// a search, and that the window remembers them in "zj-options.ini" without
// touching "zj.ini".
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/support/temp_tree.h"

namespace kw::win32 {
namespace {

using kw::testing::ReadWholeFile;

class RegexBoxTest : public testing::OptionBoxFixture {
 protected:
  void SetUp() override {
    tree_.Folder("run");
    tree_.File("data/invoice.txt", "发票 FP20240117\r\n");
    tree_.File("data/other.txt", "FP2024\r\n");
    tree_.File("run/zj.ini", tree_.Path("data") + "\r\nFP\\d{8}\r\n*.txt\r\n");
    Enter();
  }
  HWND Box() { return Control(kRegexBox); }
  void Tick() { OptionBoxFixture::Tick(kRegexBox); }
};

TEST_F(RegexBoxTest, TheBoxStandsInTheOptionColumnAfterTheComparisonBoxes) {
  Make();
  const HWND box = Box();
  ExpectCheckBoxAt(box, kRegexBox);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), window_->Control(kWholeWordsBox.name), FALSE),
            box);
}

TEST_F(RegexBoxTest, TheBoxMakesTheKeywordAPattern) {
  Make();
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{});  // the bytes "FP\d{8}"
  Tick();
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{"data\\invoice.txt"});
  EXPECT_EQ(Status().rfind("找到 1 个文件", 0), 0u) << Status();
}

TEST_F(RegexBoxTest, APatternThatDoesNotCompileIsSaidInTheStatusLine) {
  tree_.File("run/zj.ini", tree_.Path("data") + "\r\nFP(\\d\r\n*.txt\r\n");
  Make();
  Tick();
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{});
  EXPECT_EQ(Status(),
            "正则表达式有误：the pattern does not compile at offset 5: missing closing "
            "parenthesis");
  EXPECT_TRUE(dialog_.texts.empty());
}

TEST_F(RegexBoxTest, TheBoxesAreDisabledDuringASearch) {
  Make();
  const HWND words = window_->Control(kSeveralWordsBox.name);
  std::optional<bool> enabled_during;
  watch_.on_folder = [&] {
    if (!enabled_during) {
      enabled_during = IsWindowEnabled(Box()) != FALSE || IsWindowEnabled(words) != FALSE;
    }
  };
  Search();
  EXPECT_EQ(enabled_during, std::optional<bool>(false));
  EXPECT_TRUE(IsWindowEnabled(Box()));
  EXPECT_TRUE(IsWindowEnabled(words));
}

// "多个关键词": the files that hold all the words, none after "-".
TEST_F(RegexBoxTest, TheSeveralWordsBoxMakesTheKeywordAQuery) {
  tree_.File("data/contract.txt", "违约金 5%\r\n签于 2024 年\r\n");
  tree_.File("data/draft.txt", "违约金 5%\r\n2024 草稿\r\n");
  tree_.File("run/zj.ini", tree_.Path("data") + "\r\n违约金 2024 -草稿\r\n*.txt\r\n");
  Make();
  const HWND words = window_->Control(kSeveralWordsBox.name);
  EXPECT_EQ(WindowTextUtf8(words), kSeveralWordsBox.text);
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), Box(), FALSE), words);
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{});  // one phrase, as typed
  SendMessageW(words, BM_SETCHECK, BST_CHECKED, 0);
  Click(words);
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{"data\\contract.txt"});
  SetWindowTextW(window_->Control("Edit2"), L"违约金 (2024");
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{});
  EXPECT_EQ(Status(), "关键词查询有误：the query is malformed at offset 4: a \"(\" that is not closed");
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  window_.reset();
  EXPECT_NE(ReadWholeFile(tree_.Path("run/zj-options.ini")).find("several_words=1\r\n"),
            std::string::npos);
  EXPECT_TRUE(dialog_.texts.empty());
}

TEST_F(RegexBoxTest, TheWindowRemembersTheBoxBesideZjIni) {
  const std::string settings = ReadWholeFile(tree_.Path("run/zj.ini"));
  Make();
  Tick();
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  window_.reset();
  EXPECT_NE(ReadWholeFile(tree_.Path("run/zj-options.ini")).find("regex=1\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), settings);
  Make();
  EXPECT_EQ(SendMessageW(Box(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(dialog_.texts.empty());
}

}  // namespace
}  // namespace kw::win32
