// The check box "搜索压缩包" of the Windows window: where it stands, with its
// text, below the last box; that the window keeps it in "zj-options.ini"
// without touching "zj.ini". Where the reader reads archives (libarchive)
// the box opens them and searches their members by the mask; in a build
// without, the box stays disabled, also when the file says it is on, and
// an archive is searched as the file it is, by the mask alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/win32/main_window.h"
#include "app/win32/tests/option_box_fixture.h"
#include "app/win32/window_text.h"
#include "app/window/option_column.h"
#include "search/content/archives/archive_scanner.h"
#include "tests/support/temp_tree.h"
#if defined(KW_TEST_ARCHIVES)
#include "app/window/search_status.h"
#include "search/tests/document_zip.h"
#endif

namespace kw::win32 {
namespace {

using kw::testing::ReadWholeFile;

#if defined(KW_TEST_ARCHIVES)

class ArchivesBoxTest : public testing::OptionBoxFixture {
 protected:
  void SetUp() override {
    tree_.Folder("run");
    kw::testing::ZipPart secret{"secret.log", "合同编号 secret\r\n"};
    secret.encrypted = true;
    // The encrypted member first: the search reads no further than the
    // first member that holds the keyword.
    tree_.File("data/logs.zip", kw::testing::MakeZip({secret,
                                                      {"2024/app.log", "开头\r\n合同编号 7\r\n"},
                                                      {"notes.txt", "合同编号 in a text\r\n"}}));
    tree_.File("data/app.log", "合同编号\r\n");
    tree_.File("run/zj.ini", tree_.Path("data") + "\r\n合同编号\r\n*.log\r\n");
    Enter();
  }
  HWND Box() { return Control(kArchivesBox); }
};

TEST_F(ArchivesBoxTest, TheBoxStandsBelowTheLastBoxAndStartsOff) {
  ASSERT_TRUE(ArchivesSupported());
  Make();
  const HWND box = Box();
  ASSERT_NE(box, nullptr);
  ExpectCheckBoxAt(box, kArchivesBox);
  EXPECT_EQ(kArchivesBox.top, kSeveralWordsBox.top + 28);
  EXPECT_TRUE(IsWindowEnabled(box));
  EXPECT_NE(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(ArchivesBoxTest, TheBoxOpensArchivesAndSearchesTheirMembersByTheMask) {
  Make();
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{"data\\app.log"});
  EXPECT_EQ(Status().find("压缩包"), std::string::npos) << Status();
  Tick(kArchivesBox);
  Search();
  EXPECT_EQ(Found(), (std::vector<std::string>{"data\\app.log", "data\\logs.zip"}));
  // The encrypted member, which the mask names, could not be read.
  EXPECT_NE(Status().find(ArchiveMembersNote(1, 0)), std::string::npos) << Status();
}

TEST_F(ArchivesBoxTest, TheWindowRemembersTheBox) {
  const std::string settings = ReadWholeFile(tree_.Path("run/zj.ini"));
  Make();
  Tick(kArchivesBox);
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  window_.reset();
  EXPECT_NE(ReadWholeFile(tree_.Path("run/zj-options.ini")).find("archives=1\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), settings);
  Make();
  EXPECT_EQ(SendMessageW(Box(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(IsWindowEnabled(Box()));
  EXPECT_TRUE(dialog_.texts.empty());
}

#else

class ArchivesBoxTest : public testing::OptionBoxFixture {
 protected:
  void SetUp() override {
    tree_.Folder("run");
    // A stored member: its bytes stand in the zip as they are.
    tree_.File("data/logs.zip", std::string("PK\x03\x04", 4) + "stored needle\r\n");
    tree_.File("data/app.log", "needle\r\n");
    tree_.File("run/zj.ini", tree_.Path("data") + "\r\nneedle\r\n*.log\r\n");
    Enter();
  }
  HWND Box() { return Control(kArchivesBox); }
};

TEST_F(ArchivesBoxTest, TheBoxStandsBelowTheLastBoxAndIsOffWhereArchivesAreNotRead) {
  ASSERT_FALSE(ArchivesSupported());
  Make();
  const HWND box = Box();
  ASSERT_NE(box, nullptr);
  ExpectCheckBoxAt(box, kArchivesBox);
  EXPECT_EQ(kArchivesBox.top, kSeveralWordsBox.top + 28);
  EXPECT_FALSE(IsWindowEnabled(box));
  EXPECT_NE(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The archive is no file of the mask: not opened.
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{"data\\app.log"});
}

TEST_F(ArchivesBoxTest, TheRememberedChoiceIsShownAndKeptButArchivesAreFilesByTheMask) {
  tree_.File("run/zj-options.ini", "archives=1\r\n");
  const std::string settings = ReadWholeFile(tree_.Path("run/zj.ini"));
  Make();
  EXPECT_EQ(SendMessageW(Box(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_FALSE(IsWindowEnabled(Box()));
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{"data\\app.log"});
  // By the mask, the zip's own bytes.
  SetWindowTextW(window_->Control("Edit3"), L"*.zip");
  Search();
  EXPECT_EQ(Found(), std::vector<std::string>{"data\\logs.zip"});
  SetWindowTextW(window_->Control("Edit3"), L"*.log");
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  window_.reset();
  EXPECT_NE(ReadWholeFile(tree_.Path("run/zj-options.ini")).find("archives=1\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), settings);
  EXPECT_TRUE(dialog_.texts.empty());
}

#endif

}  // namespace
}  // namespace kw::win32
