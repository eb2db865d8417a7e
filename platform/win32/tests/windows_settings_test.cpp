// The settings file on Windows: what the system refuses when "zj.ini" is
// saved, with the system's own text, and that a refusal leaves the old
// file as it was and nothing beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "common/text_box.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "platform/win32/tests/win32_test_support.h"
#include "platform/win32/wide_text.h"
#include "settings/settings_file.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using platform::win32::testing::AddAttributes;
using platform::win32::testing::OpenLikeAnotherProgram;
using platform::win32::testing::UniqueHandle;
using testing::CurrentFolderScope;
using testing::ReadWholeFile;
using testing::TempTree;

constexpr char kOldFile[] = "old folder\r\nold keyword\r\nold mask\r\n";
constexpr char kNewFile[] = "C:\\src\r\nmain\r\n*.txt\r\n";

std::vector<std::string> FolderNames(const TempTree& tree) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(
      platform::win32::WideFromUtf8(tree.Path("*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = platform::win32::Utf8FromWide(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsSettingsSave : public ::testing::Test {
 protected:
  // Save saves the three texts of kNewFile and returns the error's message,
  // or "" if the save succeeded.
  std::string Save() {
    CurrentFolderScope in_tree(tree_.Root());
    LineList log("results\r\n");
    try {
      SaveSettings(platform::NativeFileSystem(), log, PlainTextBox("C:\\src"),
                   PlainTextBox("main"), PlainTextBox("*.txt"));
    } catch (const EFCreateError& error) {
      EXPECT_EQ(log.Text(), kNewFile) << "the log keeps the three lines";
      return error.Message();
    }
    return "";
  }

  TempTree tree_;
};

std::string CreateErrorText(DWORD system_error) {
  const std::string text = platform::SystemErrorText(static_cast<int>(system_error));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("\r\n"), std::string::npos) << "no line end of the system's text";
  return "Unable to create file \"zj.ini\": " + text;
}

TEST_F(WindowsSettingsSave, ReplacesTheFileWithTheExactBytesAndLeavesNothingElse) {
  EXPECT_EQ(Save(), "");  // no file yet
  tree_.File("zj.ini", kOldFile);
  EXPECT_EQ(Save(), "");  // over an existing one
  EXPECT_EQ(ReadWholeFile(tree_.Path("zj.ini")), kNewFile);
  EXPECT_EQ(FolderNames(tree_), std::vector<std::string>{"zj.ini"});
}

TEST_F(WindowsSettingsSave, ExistingFileKeepsItsAttributes) {
  tree_.File("zj.ini", kOldFile);
  ASSERT_TRUE(AddAttributes(tree_.Path("zj.ini"), FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Save(), "");
  const DWORD attributes =
      GetFileAttributesW(platform::win32::WideFromUtf8(tree_.Path("zj.ini")).c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_ARCHIVE, 0u);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(WindowsSettingsSave, RefusalsLeaveTheOldFileWhole) {
  const struct {
    const char* label;
    DWORD attributes;
    DWORD system_error;
  } cases[] = {
      {"read-only", FILE_ATTRIBUTE_READONLY, ERROR_ACCESS_DENIED},
      {"hidden: not created over with plain attributes", FILE_ATTRIBUTE_HIDDEN,
       ERROR_ACCESS_DENIED},
      {"system", FILE_ATTRIBUTE_SYSTEM, ERROR_ACCESS_DENIED},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    const std::wstring path = platform::win32::WideFromUtf8(tree_.Path("zj.ini"));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    tree_.File("zj.ini", kOldFile);
    ASSERT_TRUE(AddAttributes(tree_.Path("zj.ini"), row.attributes));
    EXPECT_EQ(Save(), CreateErrorText(row.system_error));
    EXPECT_EQ(ReadWholeFile(tree_.Path("zj.ini")), kOldFile);
    EXPECT_EQ(FolderNames(tree_), std::vector<std::string>{"zj.ini"});
    // Once the file may be written again, the next save goes through.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(ReadWholeFile(tree_.Path("zj.ini")), kNewFile);
  }
}

TEST_F(WindowsSettingsSave, FileThatAnotherProgramHoldsOpenIsRefused) {
  tree_.File("zj.ini", kOldFile);
  {
    // A reader that lets others read but not write, as our own load does.
    const UniqueHandle reader =
        OpenLikeAnotherProgram(tree_.Path("zj.ini"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Save(), CreateErrorText(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadWholeFile(tree_.Path("zj.ini")), kOldFile);
  EXPECT_EQ(FolderNames(tree_), std::vector<std::string>{"zj.ini"});
  EXPECT_EQ(Save(), "");
}

TEST_F(WindowsSettingsSave, SavedFileLoadsBackFromTheCurrentFolder) {
  EXPECT_EQ(Save(), "");
  CurrentFolderScope in_tree(tree_.Root());
  LineList log;
  PlainTextBox folder;
  PlainTextBox keyword;
  PlainTextBox mask;
  LoadSettings(platform::NativeFileSystem(), log, folder, keyword, mask, kWelcomeLine);
  EXPECT_EQ(folder.Text(), "C:\\src");
  EXPECT_EQ(keyword.Text(), "main");
  EXPECT_EQ(mask.Text(), "*.txt");
  EXPECT_EQ(log.Text(), kWelcomeLine);
}

}  // namespace
}  // namespace kw
