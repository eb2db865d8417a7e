#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "settings/tests/settings_file_fixture.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using namespace std::string_view_literals;
using settings_testing::FolderEntries;
using settings_testing::kDesignFolder;
using settings_testing::kDesignKeyword;
using settings_testing::kDesignLog;
using settings_testing::kDesignMask;
using settings_testing::kOldFile;
using settings_testing::Lines;
using settings_testing::SettingsFileTest;
using testing::CurrentFolderScope;
using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;

TEST_F(SettingsFileTest, LoadFillsTheBoxesAndGreets) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines boxes;
  };
  const Case cases[] = {
      {"three lines", "C:\\src\r\nmain\r\n*.txt\r\n", {"C:\\src", "main", "*.txt"}},
      {"no final line end", "C:\\src\r\nmain\r\n*.txt", {"C:\\src", "main", "*.txt"}},
      {"five lines: the first three", "a\r\nb\r\nc\r\nd\r\ne\r\n", {"a", "b", "c"}},
      {"empty mask", "a\r\nb\r\n\r\n", {"a", "b", ""}},
      {"CR CR LF: second line empty", "a\r\r\nb\r\nc\r\n", {"a", "", "b"}},
      {"UTF-8 mark not in the folder",
       "\xEF\xBB\xBF"
       "/src\nmain\n*\n",
       {"/src", "main", "*"}},
      {"UTF-16 BE", std::string("\xFE\xFF\0a\0\r\0b\0\r\0c"sv), {"a", "b", "c"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tree_.File("zj.ini", row.bytes);
    log_.SetText(kDesignLog);
    Load();
    EXPECT_EQ(Boxes(), row.boxes);
    EXPECT_EQ(log_.Text(), kWelcomeLine);
  }
}

TEST_F(SettingsFileTest, AMissingLineStopsTheLoadAtThatBox) {
  struct Case {
    const char* name;
    std::string bytes;
    int missing_line;
    Lines boxes;
    Lines log;
  };
  const Case cases[] = {
      {"empty file", "", 0, {kDesignFolder, kDesignKeyword, kDesignMask}, {}},
      {"only a mark", "\xEF\xBB\xBF", 0, {kDesignFolder, kDesignKeyword, kDesignMask}, {}},
      {"one line", "/src\r\n", 1, {"/src", kDesignKeyword, kDesignMask}, {"/src"}},
      {"two lines", "/src\r\nmain", 2, {"/src", "main", kDesignMask}, {"/src", "main"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tree_.File("zj.ini", row.bytes);
    SetBoxes({kDesignFolder, kDesignKeyword, kDesignMask});
    log_.SetText(kDesignLog);
    try {
      Load();
      ADD_FAILURE() << "no error";
    } catch (const EStringListError& error) {
      EXPECT_EQ(error.Message(),
                "List index exceeds bounds (" + std::to_string(row.missing_line) + ")");
    }
    EXPECT_EQ(Boxes(), row.boxes);
    // The log holds the file's lines, not the welcome line.
    Lines log_lines;
    for (int i = 0; i < log_.Count(); ++i) log_lines.push_back(log_.Line(i));
    EXPECT_EQ(log_lines, row.log);
  }
}

TEST_F(SettingsFileTest, AMissingFileChangesNothing) {
  try {
    Load();
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& error) {
    // Windows: 2, file not found.
    EXPECT_EQ(error.Message(),
              "Unable to open file \"zj.ini\": " + testing::SystemText(ENOENT, 2));
  }
  EXPECT_EQ(Boxes(), (Lines{kDesignFolder, kDesignKeyword, kDesignMask}));
  EXPECT_EQ(log_.Text(), kDesignLog);
}

TEST_F(SettingsFileTest, SaveWritesTheExactBytesAndLeavesThreeLinesInTheLog) {
  log_.SetText("搜索开始....\r\n/a/b.txt\r\n搜索结束....\r\n");
  SetBoxes({"C:\\src", "main", "*.txt"});
  Save();
  EXPECT_EQ(ReadWholeFile("zj.ini"),
            "\x43\x3A\x5C\x73\x72\x63\x0D\x0A\x6D\x61\x69\x6E\x0D\x0A\x2A\x2E\x74\x78\x74\x0D\x0A");
  EXPECT_EQ(log_.Text(), "C:\\src\r\nmain\r\n*.txt\r\n");
}

TEST_F(SettingsFileTest, SavedTextsComeBackUnchanged) {
  const std::vector<Lines> cases = {
      {"C:\\Users\\张三\\文档", "关键词", "*.文本"},
      {"/home/ü/ß", "naïve 😀", "?.é"},
      {"  leading and trailing  ", " main ", " *.txt "},
      {"", "", ""},
      {std::string(5000, 'w') + "/end", "k", "*"},
  };
  for (const Lines& texts : cases) {
    SCOPED_TRACE(texts[0].substr(0, 40));
    SetBoxes(texts);
    Save();
    SetBoxes({kDesignFolder, kDesignKeyword, kDesignMask});
    Load();
    EXPECT_EQ(Boxes(), texts);
    EXPECT_EQ(log_.Text(), kWelcomeLine);
  }
}

TEST_F(SettingsFileTest, AFailedSaveKeepsTheThreeLinesInTheLogAndTheOldFile) {
  struct Case {
    const char* name;
    platform::ReplaceStep step;
    int posix_error;
    int windows_error;
    std::string message;
  };
  const Case cases[] = {
      {"cannot create", platform::ReplaceStep::kCreate, EACCES, 5,  // access denied
       "Unable to create file \"zj.ini\": " + testing::SystemText(EACCES, 5)},
      {"disk full", platform::ReplaceStep::kWrite, ENOSPC, 112, "Stream write error"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tree_.File("zj.ini", kOldFile);
    FaultyFileSystem fs;
    fs.FailReplaceOf("zj.ini", row.step, testing::ForNativeOs(row.posix_error, row.windows_error));
    log_.SetText("results\r\n");
    SetBoxes({"new folder", "new keyword", "new mask"});
    try {
      SaveSettings(fs, log_, folder_, keyword_, mask_);
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& error) {
      EXPECT_EQ(error.Message(), row.message);
    }
    EXPECT_EQ(log_.Text(), "new folder\r\nnew keyword\r\nnew mask\r\n");
    EXPECT_EQ(ReadWholeFile("zj.ini"), kOldFile);
  }
}

TEST(SettingsFolders, EachCurrentFolderHasItsOwnFile) {
  TempTree tree;
  tree.Folder("one");
  tree.Folder("two");
  platform::FileSystem& fs = platform::NativeFileSystem();
  LineList log;
  const auto save_in = [&](const std::string& folder, const std::string& text) {
    CurrentFolderScope in_folder(tree.Path(folder));
    PlainTextBox box(text);
    SaveSettings(fs, log, box, box, box);
  };
  const auto load_in = [&](const std::string& folder) {
    CurrentFolderScope in_folder(tree.Path(folder));
    PlainTextBox folder_box;
    PlainTextBox keyword_box;
    PlainTextBox mask_box;
    LoadSettings(fs, log, folder_box, keyword_box, mask_box, kWelcomeLine);
    return folder_box.Text();
  };
  save_in("one", "first");
  save_in("two", "second");
  EXPECT_EQ(load_in("one"), "first");
  EXPECT_EQ(load_in("two"), "second");
  EXPECT_EQ(ReadWholeFile(tree.Path("one/zj.ini")), "first\r\nfirst\r\nfirst\r\n");
  EXPECT_EQ(ReadWholeFile(tree.Path("two/zj.ini")), "second\r\nsecond\r\nsecond\r\n");
}

// The sequences need nothing of the disk: the window's tests may run them
// on a file system in memory.
TEST(SettingsFolders, RoundTripOnAFileSystemInMemory) {
  testing::MemoryFileSystem fs('\\', "\\/");
  LineList log;
  SaveSettings(fs, log, PlainTextBox("C:\\src"), PlainTextBox("main"), PlainTextBox("*.txt"));
  PlainTextBox folder;
  PlainTextBox keyword;
  PlainTextBox mask;
  LoadSettings(fs, log, folder, keyword, mask, kWelcomeLine);
  EXPECT_EQ((Lines{folder.Text(), keyword.Text(), mask.Text()}),
            (Lines{"C:\\src", "main", "*.txt"}));
  EXPECT_EQ(log.Text(), kWelcomeLine);
}

}  // namespace
}  // namespace kw
