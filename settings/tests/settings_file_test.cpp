#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/window_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using namespace std::string_view_literals;
using testing::CurrentFolderScope;
using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;
using Lines = std::vector<std::string>;

constexpr char kDesignFolder[] = "design folder";
constexpr char kDesignKeyword[] = "design keyword";
constexpr char kDesignMask[] = "design mask";
constexpr char kDesignLog[] = "design log\r\n";
constexpr char kOldFile[] = "old folder\r\nold keyword\r\nold mask\r\n";

std::string CreateErrorText(int system_error) {
  return "Unable to create file \"zj.ini\": " + std::string(std::strerror(system_error));
}

// FolderEntries lists a folder's names, to show that no stray file is left.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The window's part: the log and the three boxes with their design-time
// texts, in a temporary current folder.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { in_tree_.emplace(tree_.Root()); }
  void TearDown() override { in_tree_.reset(); }

  void Load() { LoadSettings(fs_, log_, folder_, keyword_, mask_, kWelcomeLine); }
  void Save() { SaveSettings(fs_, log_, folder_, keyword_, mask_); }
  Lines Boxes() const { return {folder_.Text(), keyword_.Text(), mask_.Text()}; }
  void SetBoxes(const Lines& texts) {
    folder_.SetText(texts.at(0));
    keyword_.SetText(texts.at(1));
    mask_.SetText(texts.at(2));
  }

  TempTree tree_;
  std::optional<CurrentFolderScope> in_tree_;
  FaultyFileSystem fs_;
  LineList log_{kDesignLog};
  PlainTextBox folder_{kDesignFolder};
  PlainTextBox keyword_{kDesignKeyword};
  PlainTextBox mask_{kDesignMask};
};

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
    EXPECT_EQ(error.Message(),
              "Unable to open file \"zj.ini\": " + std::string(std::strerror(ENOENT)));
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
    int system_error;
    std::string message;
  };
  const Case cases[] = {
      {"cannot create", platform::ReplaceStep::kCreate, EACCES, CreateErrorText(EACCES)},
      {"disk full", platform::ReplaceStep::kWrite, ENOSPC, "Stream write error"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tree_.File("zj.ini", kOldFile);
    FaultyFileSystem fs;
    fs.FailReplaceOf("zj.ini", row.step, row.system_error);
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

// A write that fails part way, for real: the file size limit lets the first
// bytes through and then makes write() fail with EFBIG.
TEST_F(SettingsFileTest, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
  tree_.File("zj.ini", kOldFile);
  const std::string seen = testing::RunInChildProcess([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    SetBoxes({"/a/folder/longer/than/ten/bytes", "keyword", "*"});
    try {
      Save();
      return std::string("saved");
    } catch (const EWriteError& error) {
      return error.Message() + "|" + log_.Text();
    }
  });
  EXPECT_EQ(seen, "Stream write error|/a/folder/longer/than/ten/bytes\r\nkeyword\r\n*\r\n");
  EXPECT_EQ(ReadWholeFile("zj.ini"), kOldFile);
  EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"zj.ini"});
}

// Root passes every permission check, so these run as an unprivileged user.
class SettingsPermissionTest : public SettingsFileTest {
 protected:
  // Save in a child without privileges; returns the error message or "saved",
  // and what the log held afterwards.
  std::string SaveWithoutPrivileges() {
    const std::optional<std::string> seen = testing::RunWithoutPrivileges([this] {
      try {
        Save();
        return "saved|" + log_.Text();
      } catch (const EFCreateError& error) {
        return error.Message() + "|" + log_.Text();
      }
    });
    if (!seen) return "skip";
    return *seen;
  }

  void SetUp() override {
    SettingsFileTest::SetUp();
    // The child works in the tree's root, which it must be able to enter.
    chmod(tree_.Root().c_str(), 0755);
    SetBoxes({"new folder", "new keyword", "new mask"});
  }

  static constexpr char kNewLog[] = "new folder\r\nnew keyword\r\nnew mask\r\n";
};

TEST_F(SettingsPermissionTest, AReadOnlyFileIsRefusedUntilItIsWritableAgain) {
  tree_.File("zj.ini", kOldFile);
  chmod(tree_.Root().c_str(), 0777);
  chmod("zj.ini", 0444);
  const std::string refused = SaveWithoutPrivileges();
  if (refused == "skip") GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
  EXPECT_EQ(refused, CreateErrorText(EACCES) + "|" + kNewLog);
  EXPECT_EQ(ReadWholeFile("zj.ini"), kOldFile);
  EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"zj.ini"});

  chmod("zj.ini", 0666);
  EXPECT_EQ(SaveWithoutPrivileges(), std::string("saved|") + kNewLog);
  EXPECT_EQ(ReadWholeFile("zj.ini"), kNewLog);
}

TEST_F(SettingsPermissionTest, AFolderWithoutWriteAccessIsRefused) {
  struct Case {
    const char* name;
    bool file_exists;
  };
  // An existing, writable file is refused too: it could only be overwritten
  // in place, and a failed overwrite would lose it.
  const Case cases[] = {{"no file yet", false}, {"writable file", true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    chmod(tree_.Root().c_str(), 0755);
    std::filesystem::remove("zj.ini");
    if (row.file_exists) {
      tree_.File("zj.ini", kOldFile);
      chmod("zj.ini", 0666);
    }
    chmod(tree_.Root().c_str(), 0555);
    const std::string refused = SaveWithoutPrivileges();
    if (refused == "skip") GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    EXPECT_EQ(refused, CreateErrorText(EACCES) + "|" + kNewLog);
    EXPECT_EQ(ReadWholeFile("zj.ini"), row.file_exists ? kOldFile : "");
    EXPECT_EQ(FolderEntries(".").size(), row.file_exists ? 1u : 0u);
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
