#include "settings/search_choices.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text_lines.h"
#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::TempTree;

TEST(SearchChoicesTest, SavedChoicesLoadAgainAndTheFileIsPlainKeyValueLines) {
  TempTree tree;
  const std::string file = tree.Path("zj-options.ini");
  SearchChoices choices;
  choices.encoding = "gb18030";
  choices.documents = true;
  choices.matching_lines = true;
  choices.exclude = "node_modules; build;.venv";
  choices.ignore_case = true;
  choices.fold_chinese = true;
  ASSERT_TRUE(SaveSearchChoices(platform::NativeFileSystem(), choices, file).Saved());
  EXPECT_EQ(testing::ReadWholeFile(file),
            "encoding=gb18030\r\ndocuments=1\r\nmatching_lines=1\r\n"
            "exclude=node_modules; build;.venv\r\n"
            "ignore_case=1\r\nfold_width=0\r\nfold_chinese=1\r\nwhole_words=0\r\n");
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), file), choices);
  // A pattern's choice is written once it is made.
  choices.regex = true;
  ASSERT_TRUE(SaveSearchChoices(platform::NativeFileSystem(), choices, file).Saved());
  EXPECT_EQ(testing::ReadWholeFile(file),
            "encoding=gb18030\r\ndocuments=1\r\nmatching_lines=1\r\n"
            "exclude=node_modules; build;.venv\r\n"
            "ignore_case=1\r\nfold_width=0\r\nfold_chinese=1\r\nwhole_words=0\r\nregex=1\r\n");
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), file), choices);
  // So is the archives' choice.
  choices.archives = true;
  ASSERT_TRUE(SaveSearchChoices(platform::NativeFileSystem(), choices, file).Saved());
  EXPECT_EQ(testing::ReadWholeFile(file),
            "encoding=gb18030\r\ndocuments=1\r\nmatching_lines=1\r\n"
            "exclude=node_modules; build;.venv\r\n"
            "ignore_case=1\r\nfold_width=0\r\nfold_chinese=1\r\nwhole_words=0\r\nregex=1\r\n"
            "archives=1\r\n");
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), file), choices);
}

TEST(SearchChoicesTest, WhatCannotBeReadGivesTheDefaults) {
  struct Case {
    const char* what;
    const char* content;  // nullptr: no file at all
    SearchChoices expected;
  };
  SearchChoices documents_only;
  documents_only.documents = true;
  SearchChoices exclude_with_equals;
  exclude_with_equals.exclude = "a=b";
  SearchChoices comparison;
  comparison.fold_width = true;
  comparison.whole_words = true;
  const Case cases[] = {
      {"missing file", nullptr, SearchChoices{}},
      {"empty file", "", SearchChoices{}},
      {"binary noise", "\x01\xff\xfe\x00garbage\r\n\x1a", SearchChoices{}},
      {"bad flag values", "documents=yes\r\nmatching_lines=2\r\n", SearchChoices{}},
      {"unknown keys and lines", "colour=blue\r\njust text\r\ndocuments=1\r\n", documents_only},
      {"LF line ends and a value holding =", "exclude=a=b\n", exclude_with_equals},
      {"the comparison's flags, one of them bad",
       "fold_width=true\r\nwhole_words=1\r\nignore_case=on\r\nfold_chinese=0\r\n", comparison},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (c.content != nullptr) tree.File("zj-options.ini", c.content);
    EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), tree.Path("zj-options.ini")),
              c.expected);
  }
}

TEST(SearchChoicesTest, AFolderInPlaceOfTheFileIsAnErrorNumberNotAThrow) {
  TempTree tree;
  tree.Folder("zj-options.ini/inner");
  EXPECT_NE(SaveSearchChoices(platform::NativeFileSystem(), SearchChoices{},
                              tree.Path("zj-options.ini"))
                .error,
            0);
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), tree.Path("zj-options.ini")),
            SearchChoices{});
}

// A long file is read in one walk of its lines, not one walk per line:
// 40,000 lines cost a small multiple of the file's size in bytes looked
// at (a walk from the front for each line costs some 20,000 times it), and
// the last of them still counts.
TEST(SearchChoicesTest, ALongFileIsReadInOneWalkOfItsLines) {
  TempTree tree;
  std::string content;
  for (int i = 0; i < 40000; ++i) content += "colour" + std::to_string(i) + "=blue\r\n";
  content += "exclude=node_modules\r\n";
  tree.File("zj-options.ini", content);
  SearchChoices expected;
  expected.exclude = "node_modules";
  LineScanTally tally;
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), tree.Path("zj-options.ini")), expected);
  EXPECT_LE(tally.Bytes(), 6 * content.size());
}

}  // namespace
}  // namespace kw
