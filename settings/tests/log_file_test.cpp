#include "settings/log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/exceptions.h"
#include "platform/file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using namespace std::string_view_literals;
using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;
using Lines = std::vector<std::string>;

Lines LinesOf(const ResultsLog& log) {
  Lines lines;
  for (int i = 0; i < log.Count(); ++i) lines.push_back(log.Line(i));
  return lines;
}

std::string WithLineEnds(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class LogFileTest : public ::testing::Test {
 protected:
  TempTree tree_;
  FaultyFileSystem fs_;
  const std::string path_ = tree_.Path("zj.ini");
};

struct LoadCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

TEST_F(LogFileTest, LoadsEveryEncodingAndLineEnd) {
  const std::string long_line(100000, 'x');
  const std::string block_edge(64 * 1024 - 1,
                               'y');  // its CR ends one 64 KiB read, LF starts the next
  const LoadCase cases[] = {
      {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
      {"LF", "a\nb\nc\n", {"a", "b", "c"}},
      {"CR", "a\rb\rc\r", {"a", "b", "c"}},
      {"LF CR", "a\n\rb\n\rc\n\r", {"a", "b", "c"}},
      {"all four mixed", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "e"}},
      {"CR CR LF is two line ends", "a\r\r\nb\r\nc\r\n", {"a", "", "b", "c"}},
      {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
      {"LF LF is two line ends", "a\n\nb", {"a", "", "b"}},
      {"no final line end", "a\r\nb\r\nc", {"a", "b", "c"}},
      {"five lines", "1\r\n2\r\n3\r\n4\r\n5\r\n", {"1", "2", "3", "4", "5"}},
      {"empty file", "", {}},
      {"a lone line end is one empty line", "\r\n", {""}},
      {"empty lines", "\r\n\r\n\r\n", {"", "", ""}},
      {"spaces are kept",
       "  C:\\my src \r\n main\t\r\n*.txt  \r\n",
       {"  C:\\my src ", " main\t", "*.txt  "}},
      {"UTF-8 text", "C:\\项目\r\n关键词\r\n*.文本\r\n", {"C:\\项目", "关键词", "*.文本"}},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "C:\\src\r\nmain\r\n",
       {"C:\\src", "main"}},
      {"UTF-8 mark only", "\xEF\xBB\xBF", {}},
      {"UTF-16 LE mark only", "\xFF\xFE", {}},
      {"UTF-16 LE",
       std::string("\xFF\xFE"
                   "C\0:\0\r\0\n\0\x1C\x64\r\0\n\0"
                   "*\0\r\0"sv),
       {"C:", "搜", "*"}},
      {"UTF-16 BE, LF CR",
       std::string("\xFE\xFF"
                   "\0C\0:\0\n\0\r\x64\x1C\0\n\0\r\0*"sv),
       {"C:", "搜", "*"}},
      {"UTF-16 LE, odd byte at the end",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0b"sv),
       {"a", "\xEF\xBF\xBD"}},
      {"UTF-16 BE, lone surrogate",
       std::string("\xFE\xFF"
                   "\xD8\x3D\0\r\0\n\0b"sv),
       {"\xEF\xBF\xBD", "b"}},
      {"not UTF-8 at all, kept", "\xC4\xE3\xBA\xC3\r\n", {"\xC4\xE3\xBA\xC3"}},
      {"line longer than a read", long_line + "\r\nb", {long_line, "b"}},
      {"CR LF across two reads", block_edge + "\r\nz", {block_edge, "z"}},
  };
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.name);
    tree_.File("zj.ini", row.bytes);
    LineList log("old\r\ncontent\r\n");
    LoadLogFromFile(fs_, log, path_);
    EXPECT_EQ(LinesOf(log), row.lines);
    EXPECT_EQ(log.Text(), WithLineEnds(row.lines));
    EXPECT_EQ(fs_.OpenFiles(), 0);
  }
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedLeavesTheLogAsItWas) {
  struct Case {
    const char* name;
    const char* file_name;
    int posix_error;
    int windows_error;  // 2 file not found, 5 access denied, 3 path not found
  };
  tree_.Folder("folder.ini");
  const Case cases[] = {
      {"missing", "zj.ini", ENOENT, 2},
      {"a folder", "folder.ini", EISDIR, 5},
      {"under a missing folder", "nowhere/zj.ini", ENOENT, 3},
  };
  testing::CurrentFolderScope in_tree(tree_.Root());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    LineList log("design\r\n");
    try {
      LoadLogFromFile(fs_, log, row.file_name);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
      // The name exactly as handed over, and the system's text.
      EXPECT_EQ(error.Message(),
                std::string("Unable to open file \"") + row.file_name +
                    "\": " + testing::SystemText(row.posix_error, row.windows_error));
    }
    EXPECT_EQ(log.Text(), "design\r\n");
  }
}

TEST_F(LogFileTest, AFailedReadCountsAsTheEndOfTheFile) {
  std::string content;
  for (int i = 0; content.size() < 200 * 1024; ++i) content += "line " + std::to_string(i) + "\r\n";
  tree_.File("zj.ini", content);

  // Not one read succeeds: an empty file, and no error.
  fs_.FailReadOf(path_, EIO);
  LineList log("old\r\n");
  LoadLogFromFile(fs_, log, path_);
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(fs_.OpenFiles(), 0);

  // The first read succeeds: what it brought is used, and only that.
  fs_.FailReadOf(path_, EIO, 1);
  LoadLogFromFile(fs_, log, path_);
  ASSERT_GT(log.Count(), 0);
  EXPECT_LT(log.Text().size(), content.size());
  EXPECT_EQ(log.Line(0), "line 0");
  EXPECT_TRUE(content.starts_with(log.Text().substr(0, log.Text().size() - 2)));
  EXPECT_EQ(fs_.OpenFiles(), 0);
}

TEST_F(LogFileTest, SavesEveryLineWithCrLfAndNothingElse) {
  struct Case {
    const char* name;
    std::string log_text;
    std::string bytes;
  };
  const Case cases[] = {
      {"the three-line example", "C:\\src\r\nmain\r\n*.txt\r\n",
       "\x43\x3A\x5C\x73\x72\x63\x0D\x0A\x6D\x61\x69\x6E\x0D\x0A\x2A\x2E\x74\x78\x74\x0D\x0A"},
      {"empty log, empty file", "", ""},
      {"empty lines", "\r\n\r\n\r\n", "\r\n\r\n\r\n"},
      {"last line without line end gets one", "a\r\nb", "a\r\nb\r\n"},
      {"other line ends become CR LF", "a\nb\rc\n\rd", "a\r\nb\r\nc\r\nd\r\n"},
      {"UTF-8 written as it is, no mark", "关键词\r\n", "\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D\r\n"},
  };
  tree_.File("zj.ini", std::string(500, 'o'));  // longer than anything saved
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SaveLogToFile(fs_, LineList(row.log_text), path_);
    EXPECT_EQ(ReadWholeFile(path_), row.bytes);
  }
  // The example is exactly 21 bytes.
  EXPECT_EQ(cases[0].bytes.size(), 21u);
}

TEST_F(LogFileTest, RoundTripKeepsEveryLine) {
  const Lines lines = {"C:\\Users\\张三\\文档", " 关键词 ", "", "*.😀",
                       std::string(20000, 'w'), "\xC4\xE3"};
  LineList saved;
  for (const std::string& line : lines) saved.Append(line);
  SaveLogToFile(fs_, saved, path_);
  LineList loaded;
  LoadLogFromFile(fs_, loaded, path_);
  EXPECT_EQ(LinesOf(loaded), lines);
}

TEST_F(LogFileTest, ReportsWhichStepOfTheSaveFailed) {
  struct Case {
    const char* name;
    platform::ReplaceStep step;
    int posix_error;
    int windows_error;
    std::string message;
    bool is_write_error;
  };
  const Case cases[] = {
      {"create", platform::ReplaceStep::kCreate, EACCES, 5,  // access denied
       "Unable to create file \"zj.ini\": " + testing::SystemText(EACCES, 5), false},
      {"create, other error", platform::ReplaceStep::kCreate, EROFS, 19,  // write-protected
       "Unable to create file \"zj.ini\": " + testing::SystemText(EROFS, 19), false},
      {"write, disk full", platform::ReplaceStep::kWrite, ENOSPC, 112, "Stream write error", true},
      {"write, I/O error", platform::ReplaceStep::kWrite, EIO, 31, "Stream write error", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FaultyFileSystem fs;
    fs.FailReplaceOf("zj.ini", row.step, testing::ForNativeOs(row.posix_error, row.windows_error));
    try {
      SaveLogToFile(fs, LineList("a\r\n"), "zj.ini");
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& error) {
      EXPECT_EQ(error.Message(), row.message);
      EXPECT_EQ(dynamic_cast<const EWriteError*>(&error) != nullptr, row.is_write_error);
      EXPECT_EQ(dynamic_cast<const EFCreateError*>(&error) != nullptr, !row.is_write_error);
    }
  }
}

TEST_F(LogFileTest, SavingOverAFolderIsRefused) {
  tree_.File("zj.ini/inside.txt", "x");
  testing::CurrentFolderScope in_tree(tree_.Root());
  try {
    SaveLogToFile(fs_, LineList("a\r\n"), "zj.ini");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    // Windows refuses a folder with 5, access denied.
    EXPECT_EQ(error.Message(),
              "Unable to create file \"zj.ini\": " + testing::SystemText(EISDIR, 5));
  }
  EXPECT_EQ(ReadWholeFile(tree_.Path("zj.ini/inside.txt")), "x");
}

}  // namespace
}  // namespace kw
