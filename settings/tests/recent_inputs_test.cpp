#include "settings/recent_inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_lines.h"
#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::TempTree;
using List = std::vector<std::string>;

TEST(RecentInputsTest, NewestFirstDistinctAtMostTwentyAndOneCanBeRemoved) {
  RecentInputs recent;
  recent.Use(InputKind::kKeyword, "a");
  recent.Use(InputKind::kKeyword, "b");
  recent.Use(InputKind::kKeyword, "c");
  EXPECT_EQ(recent.Of(InputKind::kKeyword), (List{"c", "b", "a"}));
  recent.Use(InputKind::kKeyword, "a");  // used again: first, and once
  EXPECT_EQ(recent.Of(InputKind::kKeyword), (List{"a", "c", "b"}));
  recent.Use(InputKind::kKeyword, "");  // nothing to offer
  recent.Use(InputKind::kKeyword, "two\nlines");
  EXPECT_EQ(recent.Of(InputKind::kKeyword), (List{"a", "c", "b"}));
  EXPECT_TRUE(recent.Remove(InputKind::kKeyword, "c"));
  EXPECT_FALSE(recent.Remove(InputKind::kKeyword, "c"));
  EXPECT_FALSE(recent.Remove(InputKind::kMask, "a"));  // another box's list
  EXPECT_EQ(recent.Of(InputKind::kKeyword), (List{"a", "b"}));

  for (int i = 0; i < 25; ++i) recent.Use(InputKind::kFolder, "/f" + std::to_string(i));
  const List& folders = recent.Of(InputKind::kFolder);
  ASSERT_EQ(folders.size(), RecentInputs::kMostRecent);
  EXPECT_EQ(folders.front(), "/f24");
  EXPECT_EQ(folders.back(), "/f5");
  // The twentieth used again stays; nothing else goes.
  recent.Use(InputKind::kFolder, "/f5");
  EXPECT_EQ(recent.Of(InputKind::kFolder).front(), "/f5");
  EXPECT_EQ(recent.Of(InputKind::kFolder).back(), "/f6");
  EXPECT_EQ(recent.Of(InputKind::kFolder).size(), RecentInputs::kMostRecent);
  EXPECT_TRUE(recent.Of(InputKind::kMask).empty());
}

TEST(RecentInputsTest, SavedListsLoadAgainFromPlainKeyValueLines) {
  TempTree tree;
  const std::string file = tree.Path("zj-recent.ini");
  RecentInputs recent;
  recent.UseAll("/src", "fn main", "*.rs");
  recent.UseAll("/home/me", "a=b", "*.cpp; *.h");
  recent.Use(InputKind::kFolder, "/bytes\xff");  // not UTF-8: kept as it is
  ASSERT_TRUE(SaveRecentInputs(platform::NativeFileSystem(), recent, file).Saved());
  EXPECT_EQ(testing::ReadWholeFile(file),
            "folder=/bytes\xff\r\nfolder=/home/me\r\nfolder=/src\r\n"
            "keyword=a=b\r\nkeyword=fn main\r\n"
            "mask=*.cpp; *.h\r\nmask=*.rs\r\n");
  EXPECT_EQ(LoadRecentInputs(platform::NativeFileSystem(), file), recent);
}

TEST(RecentInputsTest, WhatCannotBeReadIsIgnored) {
  RecentInputs one_mask;
  one_mask.Use(InputKind::kMask, "*.txt");
  RecentInputs twenty;
  for (int i = 20; i >= 1; --i) twenty.Use(InputKind::kKeyword, "k" + std::to_string(i));
  std::string twenty_two;
  for (int i = 1; i <= 22; ++i) twenty_two += "keyword=k" + std::to_string(i) + "\r\n";
  RecentInputs deduplicated;
  deduplicated.Use(InputKind::kMask, "b");
  deduplicated.Use(InputKind::kMask, "a");
  const struct {
    const char* what;
    const char* content;  // nullptr: no file at all
    RecentInputs expected;
  } cases[] = {
      {"missing file", nullptr, RecentInputs{}},
      {"empty file", "", RecentInputs{}},
      {"binary noise", "\x01\xff\xfe\x00garbage\r\n\x1a", RecentInputs{}},
      {"unknown kinds and lines", "colour=blue\r\njust text\r\nmask=*.txt\r\nmask=\r\n", one_mask},
      {"more than twenty", twenty_two.c_str(), twenty},
      {"the same value twice, LF line ends", "mask=a\nmask=b\nmask=a\n", deduplicated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (c.content != nullptr) tree.File("zj-recent.ini", c.content);
    EXPECT_EQ(LoadRecentInputs(platform::NativeFileSystem(), tree.Path("zj-recent.ini")),
              c.expected);
  }
}

TEST(RecentInputsTest, AFolderInPlaceOfTheFileIsAnErrorNumberNotAThrow) {
  TempTree tree;
  tree.Folder("zj-recent.ini/inner");
  RecentInputs recent;
  recent.Use(InputKind::kFolder, "/src");
  EXPECT_NE(SaveRecentInputs(platform::NativeFileSystem(), recent, tree.Path("zj-recent.ini")).error,
            0);
  EXPECT_EQ(LoadRecentInputs(platform::NativeFileSystem(), tree.Path("zj-recent.ini")),
            RecentInputs{});
}

// A long file is read in one walk of its lines (see the same test of the
// options): 40,000 lines, of which each list keeps its newest twenty.
TEST(RecentInputsTest, ALongFileIsReadInOneWalkOfItsLines) {
  TempTree tree;
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "folder=/f" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 20000; ++i) content += "mask=*." + std::to_string(i) + "\n";
  tree.File("zj-recent.ini", content);
  RecentInputs expected;
  for (int i = 19; i >= 0; --i) {
    expected.Use(InputKind::kFolder, "/f" + std::to_string(i));
    expected.Use(InputKind::kMask, "*." + std::to_string(i));
  }
  LineScanTally tally;
  EXPECT_EQ(LoadRecentInputs(platform::NativeFileSystem(), tree.Path("zj-recent.ini")), expected);
  EXPECT_LE(tally.Bytes(), 6 * content.size());
}

}  // namespace
}  // namespace kw
