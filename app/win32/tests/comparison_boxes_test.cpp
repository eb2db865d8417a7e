// The check boxes of how the keyword is compared in the Windows window
// ("不区分大小写", "不区分全半角", "不区分简繁", "全字匹配"): where they stand,
// that they start off, that each changes what the search finds (alone and
// together, with the table the program carries), that they are disabled
// during a search, and that the window remembers them in
// "zj-options.ini" without touching "zj.ini".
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
#include "app/window/comparison_boxes.h"
#include "app/window/error_report.h"
#include "common/text_lines.h"
#include "platform/file_system.h"
#include "settings/search_choices.h"
#include "tests/support/temp_tree.h"

namespace kw::win32 {
namespace {

using kw::testing::ReadWholeFile;

// Runs the real window over five small text files and checks which of them a search finds as the
// comparison boxes are ticked. SetUp writes the files and a zj.ini that supplies folder, keyword
// and mask, and each test then calls Make for a window, Tick for its boxes and Search before it
// reads Found. Tests that need a second window drop the first with window_.reset(), and the
// options file is what carries choices from one to the next.
class ComparisonBoxesTest : public testing::OptionBoxFixture {
 protected:
  void SetUp() override {
    tree_.Folder("run");
    // Against the keyword "电子发票 cat", upper, wide and traditional each differ in one respect, so a
    // single box brings in a single extra file.
    tree_.File("data/exact.txt", "电子发票 cat\r\n");
    tree_.File("data/upper.txt", "电子发票 CAT\r\n");
    tree_.File("data/wide.txt", "电子发票 ｃａｔ\r\n");
    tree_.File("data/traditional.txt", "電子發票 cat\r\n");
    tree_.File("data/word.txt", "电子发票 concat\r\n");
    tree_.File("run/zj.ini", tree_.Path("data") + "\r\n电子发票 cat\r\n*.txt\r\n");
    found_under_ = tree_.Path("data");
    Enter();
  }
  HWND Box(const OptionPlace& place) { return Control(place); }
};

TEST_F(ComparisonBoxesTest, TheBoxesStandInTheOptionColumnUncheckedByDefault) {
  Make();
  for (const ComparisonBox& entry : kComparisonBoxes) {
    const OptionPlace& at = *entry.place;
    SCOPED_TRACE(std::string(at.name));
    const HWND box = Box(at);
    ExpectCheckBoxAt(box, at);
    EXPECT_TRUE(IsWindowEnabled(box));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  }
}

TEST_F(ComparisonBoxesTest, EachBoxChangesWhatIsFound) {
  const struct {
    const char* name;
    std::vector<const OptionPlace*> ticked;
    const char* keyword;
    std::vector<std::string> found;
  } cases[] = {
      {"none", {}, "电子发票 cat", {"exact.txt"}},
      {"case", {&kIgnoreCaseBox}, "电子发票 cat", {"exact.txt", "upper.txt"}},
      {"width", {&kFoldWidthBox}, "电子发票 cat", {"exact.txt", "wide.txt"}},
      {"chinese", {&kFoldChineseBox}, "电子发票 cat", {"exact.txt", "traditional.txt"}},
      {"whole words off", {}, "电子发票 c", {"exact.txt", "word.txt"}},
      {"whole words", {&kWholeWordsBox}, "电子发票 c", {}},
      {"all four",
       {&kIgnoreCaseBox, &kFoldWidthBox, &kFoldChineseBox, &kWholeWordsBox},
       "電子發票 Cat",
       {"exact.txt", "traditional.txt", "upper.txt", "wide.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    for (const OptionPlace* place : c.ticked) Tick(*place);
    SetWindowTextUtf8(window_->Control("Edit2"), c.keyword);
    Search();
    EXPECT_EQ(Found(), c.found);
    window_.reset();
    // Without this, boxes remembered from one case could start ticked in the next.
    std::remove(tree_.Path("run/zj-options.ini").c_str());
  }
}

TEST_F(ComparisonBoxesTest, TheBoxesAreDisabledDuringASearch) {
  Make();
  // Empty until the search reports a folder, so the final comparison with false also fails if the
  // callback never ran.
  std::optional<bool> enabled_during;
  watch_.on_folder = [&] {
    // Only the first report is examined; one enabled box is enough to turn the result true.
    if (enabled_during) return;
    enabled_during = false;
    for (const ComparisonBox& entry : kComparisonBoxes) {
      if (IsWindowEnabled(Box(*entry.place))) enabled_during = true;
    }
  };
  Search();
  EXPECT_EQ(enabled_during, std::optional<bool>(false));
  for (const ComparisonBox& entry : kComparisonBoxes) EXPECT_TRUE(IsWindowEnabled(Box(*entry.place)));
}

TEST_F(ComparisonBoxesTest, TheWindowRemembersEachBoxBesideZjIni) {
  const std::string settings = ReadWholeFile(tree_.Path("run/zj.ini"));
  for (const ComparisonBox& entry : kComparisonBoxes) {
    SCOPED_TRACE(std::string(entry.place->name));
    // Each round starts with no remembered choices, so the one ticked below must be the only one
    // saved.
    std::remove(tree_.Path("run/zj-options.ini").c_str());
    Make();
    Tick(*entry.place);
    SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    window_.reset();
    const SearchChoices choices = LoadSearchChoices(platform::NativeFileSystem());
    for (const ComparisonBox& other : kComparisonBoxes) {
      // Both loops walk the same array by reference, so the addresses agree for the ticked box
      // alone; a box that saved under another's choice would fail here twice.
      EXPECT_EQ(choices.*other.choice, &other == &entry) << other.place->name;
    }
    EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), settings);
    Make();
    EXPECT_EQ(SendMessageW(Box(*entry.place), BM_GETCHECK, 0, 0), BST_CHECKED);
    window_.reset();
  }
  EXPECT_TRUE(dialog_.texts.empty());
}

}  // namespace
}  // namespace kw::win32
