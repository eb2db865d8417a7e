#include "app/window/result_export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/window/result_line.h"
#include "common/exceptions.h"
#include "common/results_log.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "search/lines/matching_lines_log.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;

// A log as a search with matching lines leaves it: paths with commas and
// quotes, a matching line with both, a file beyond the limit, a file
// without lines (the log of a search that was not asked for them).
LineList SampleLog() {
  LineList log;
  log.Append(kStartLine);
  log.Append("/d/a,b.txt");
  log.Append(MatchingLineLogText(3, "", "say \"hi\", then go"));
  log.Append(MatchingLineLogText(9, "", "plain"));
  log.Append("/d/q\"uote.txt");
  log.Append(MatchingLineLogText(1, "", "x"));
  log.Append(MoreLinesLogText(4));
  log.Append("/d/no lines.txt");
  log.Append("/d/    7: looks like a line.txt");
  log.Append(MatchingLineLogText(0, "Sheet1!B3", "合同"));
  log.Append(kEndLine);
  return log;
}

TEST(ResultExportTest, BothFormsOfTheResults) {
  const LineList log = SampleLog();
  EXPECT_EQ(ResultsText(log),
            "/d/a,b.txt\r\n"
            "    3: say \"hi\", then go\r\n"
            "    9: plain\r\n"
            "/d/q\"uote.txt\r\n"
            "    1: x\r\n"
            "    …还有 4 行\r\n"
            "/d/no lines.txt\r\n"
            "/d/    7: looks like a line.txt\r\n"
            "    Sheet1!B3: 合同\r\n");
  EXPECT_EQ(ResultsCsv(log, ShownLines()),
            "\xEF\xBB\xBFpath,line,text\r\n"
            "\"/d/a,b.txt\",3,\"say \"\"hi\"\", then go\"\r\n"
            "\"/d/a,b.txt\",9,plain\r\n"
            "\"/d/q\"\"uote.txt\",1,x\r\n"
            "/d/no lines.txt,,\r\n"
            "/d/    7: looks like a line.txt,Sheet1!B3,合同\r\n");
  // Nothing but the program's own lines: no results.
  LineList empty;
  empty.Append(kStartLine);
  empty.Append(kEndLine);
  EXPECT_EQ(ResultsText(empty), "");
  EXPECT_EQ(ResultsCsv(empty, ShownLines()), "\xEF\xBB\xBFpath,line,text\r\n");
}

TEST(ResultExportTest, TheNameChoosesTheForm) {
  const struct {
    const char* name;
    ExportForm form;
  } cases[] = {
      {"results.csv", ExportForm::kCsv}, {"RESULTS.CSV", ExportForm::kCsv},
      {"results.txt", ExportForm::kText}, {"results", ExportForm::kText},
      {"csv", ExportForm::kText},        {"a.csv.txt", ExportForm::kText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExportFormOf(c.name), c.form);
  }
}

TEST(ResultExportTest, AnExportIsWrittenWholeOrNotAtAll) {
  TempTree tree;
  const LineList log = SampleLog();
  FaultyFileSystem fs;
  ExportResults(fs, log, ShownLines(), tree.Path("out.csv"));
  EXPECT_EQ(ReadWholeFile(tree.Path("out.csv")), ResultsCsv(log, ShownLines()));
  ExportResults(fs, log, ShownLines(), tree.Path("out.txt"));
  EXPECT_EQ(ReadWholeFile(tree.Path("out.txt")), ResultsText(log));

  // A failure keeps the file that was there, and says so for the dialog.
  fs.FailReplaceOf(tree.Path("out.txt"), platform::ReplaceStep::kCreate, EACCES);
  LineList other;
  other.Append("/other");
  try {
    ExportResults(fs, other, ShownLines(), tree.Path("out.txt"));
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Unable to create file \"" + tree.Path("out.txt") +
                                   "\": " + platform::SystemErrorText(EACCES));
  }
  EXPECT_EQ(ReadWholeFile(tree.Path("out.txt")), ResultsText(log));
  fs.FailReplaceOf(tree.Path("w.txt"), platform::ReplaceStep::kWrite, ENOSPC);
  EXPECT_THROW(ExportResults(fs, other, ShownLines(), tree.Path("w.txt")), EWriteError);
}

// What a line of the log names: a path, a matching line or the more-lines
// line of the path above it, or nothing.
TEST(ResultLineTest, MatchingLinesNameTheFileAboveThem) {
  TempTree tree;
  tree.File("a.txt", "合同\n");
  FaultyFileSystem fs;
  LineList log;
  log.Append(kStartLine);
  log.Append(tree.Path("a.txt"));
  log.Append(MatchingLineLogText(1, "", "合同"));
  log.Append(MatchingLineLogText(2, "", "x: y"));
  log.Append(MoreLinesLogText(3));
  log.Append(tree.Path("gone.txt"));
  log.Append(MatchingLineLogText(5, "", "z"));
  log.Append(kEndLine);
  const struct {
    int index;
    LogLineTarget::Kind kind;
    std::string path;
    std::string text;
  } cases[] = {
      {0, LogLineTarget::kNone, "", ""},
      {1, LogLineTarget::kPath, tree.Path("a.txt"), ""},
      {2, LogLineTarget::kMatchingLine, tree.Path("a.txt"), "合同"},
      {3, LogLineTarget::kMatchingLine, tree.Path("a.txt"), "x: y"},
      {4, LogLineTarget::kMoreLines, tree.Path("a.txt"), ""},
      {5, LogLineTarget::kNone, "", ""},  // a file that is no longer there
      {6, LogLineTarget::kNone, "", ""},
      {7, LogLineTarget::kNone, "", ""},
      {8, LogLineTarget::kNone, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const LogLineTarget target = LogLineTargetAt(log, ShownLines(), c.index, fs);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.text, c.text);
  }
}

}  // namespace
}  // namespace kw
