#include "settings/search_choices.h"

#include <gtest/gtest.h>

#include <string>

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
  ASSERT_EQ(SaveSearchChoices(platform::NativeFileSystem(), choices, file), 0);
  EXPECT_EQ(testing::ReadWholeFile(file),
            "encoding=gb18030\r\ndocuments=1\r\nmatching_lines=1\r\n"
            "exclude=node_modules; build;.venv\r\n");
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), file), choices);
  // A pattern's choice is written once it is made.
  choices.regex = true;
  ASSERT_EQ(SaveSearchChoices(platform::NativeFileSystem(), choices, file), 0);
  EXPECT_EQ(testing::ReadWholeFile(file),
            "encoding=gb18030\r\ndocuments=1\r\nmatching_lines=1\r\n"
            "exclude=node_modules; build;.venv\r\nregex=1\r\n");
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
  const Case cases[] = {
      {"missing file", nullptr, SearchChoices{}},
      {"empty file", "", SearchChoices{}},
      {"binary noise", "\x01\xff\xfe\x00garbage\r\n\x1a", SearchChoices{}},
      {"bad flag values", "documents=yes\r\nmatching_lines=2\r\n", SearchChoices{}},
      {"unknown keys and lines", "colour=blue\r\njust text\r\ndocuments=1\r\n", documents_only},
      {"LF line ends and a value holding =", "exclude=a=b\n", exclude_with_equals},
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
                              tree.Path("zj-options.ini")),
            0);
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem(), tree.Path("zj-options.ini")),
            SearchChoices{});
}

}  // namespace
}  // namespace kw
