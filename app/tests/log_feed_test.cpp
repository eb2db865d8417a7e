// Results whose paths hold line breaks and other control characters: one
// line each in the log, their breaks marked, and the real file behind them
// for the log's actions and the exports. The files are held in memory, so
// the names that only POSIX allows are searched on every OS.
#include "app/tests/counting_log.h"
#include "app/window/log_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/form1.h"
#include "app/window/result_export.h"
#include "app/window/result_line.h"
#include "common/text_box.h"
#include "common/text_lines.h"
#include "common/window_texts.h"
#include "search/lines/matching_lines_log.h"
#include "tests/support/memory_file_system.h"

namespace kw {
namespace {

using testing::MemoryFileSystem;

TEST(ShownLineTest, ControlCharactersShowAsTheirSymbols) {
  const struct {
    std::string line;
    std::string shown;
  } cases[] = {
      {"/d/a.txt", "/d/a.txt"},
      {"/d/a\nb.txt", "/d/a␊b.txt"},
      {"/d/a\rb.txt", "/d/a␍b.txt"},
      {"/d/a\r\nb\n", "/d/a␍␊b␊"},
      {"/d/\x01\x1F\x7F", "/d/␁␟␡"},
      {"/d/tab\there", "/d/tab\there"},
      {"/d/lat\xE9\n", "/d/lat\xE9␊"},  // not UTF-8: the byte stays
      {"/d/合同\n.txt", "/d/合同␊.txt"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ShownLine(c.line), c.shown);
  }
}

using testing::CountingLog;

// The feed holds what it is given until a flush, then puts it in as one
// insert, as the lines the log would have from appends one by one.
TEST(LogFeedTest, HeldLinesGoInAsOneInsert) {
  CountingLog log;
  log.SetText("first");  // no line end: the feed's lines still start a line
  ShownLines shown;
  LogFeed feed(log, shown);
  feed.Begin();
  feed.Flush();
  EXPECT_EQ(log.inserts, 0);
  feed.Append("/d/a.txt");
  feed.Append("/d/b\nc.txt");
  feed.Append("");
  EXPECT_TRUE(feed.Holds());
  EXPECT_EQ(log.Text(), "first");
  feed.Flush();
  EXPECT_FALSE(feed.Holds());
  EXPECT_EQ(log.inserts, 1);
  LineList expected("first");
  for (const char* line : {"/d/a.txt", "/d/b␊c.txt", ""}) expected.Append(line);
  EXPECT_EQ(log.Text(), expected.Text());
  feed.Append("/d/e.txt");
  feed.Flush();
  EXPECT_EQ(log.inserts, 2);
  expected.Append("/d/e.txt");
  EXPECT_EQ(log.Text(), expected.Text());
  EXPECT_EQ(shown.RealLine(log, 2), "/d/b\nc.txt");
  EXPECT_EQ(shown.RealLine(log, 1), "/d/a.txt");
}

// A flush of at most so many lines leaves the rest for the next one.
TEST(LogFeedTest, AFlushOfSoManyLinesLeavesTheRest) {
  CountingLog log;
  ShownLines shown;
  LogFeed feed(log, shown);
  feed.Begin();
  for (const char* line : {"a", "b\nc", "", "d", "e"}) feed.Append(line);
  const struct {
    std::size_t most;
    int count;
    bool holds;
  } steps[] = {{2, 2, true}, {0, 2, true}, {2, 4, true}, {2, 5, false}, {2, 5, false}};
  for (const auto& step : steps) {
    feed.Flush(step.most);
    EXPECT_EQ(log.Count(), step.count);
    EXPECT_EQ(feed.Holds(), step.holds);
  }
  EXPECT_EQ(log.inserts, 3);
  EXPECT_EQ(log.Text(), "a\r\nb␊c\r\n\r\nd\r\ne\r\n");
  EXPECT_EQ(shown.RealLine(log, 1), "b\nc");
}

// A marked line's marks go in with its batch, on the line of the log that
// shows it, however the flushes cut the held lines, and move with what the
// line's control characters grow to.
TEST(LogFeedTest, MarksGoInWithTheirLines) {
  CountingLog log;
  log.SetText("first\r\n");
  ShownLines shown;
  LogFeed feed(log, shown);
  feed.Begin();
  const std::vector<TextSpan> hits = {{7, 13}, {14, 20}};
  feed.Append("/d/a.txt");
  feed.AppendMarked("    1: 合同 合同", hits);
  feed.Append("/d/b.txt");
  feed.AppendMarked("    \x01: 合同", std::vector<TextSpan>{{7, 13}});
  feed.Flush(3);
  EXPECT_EQ(log.inserts, 1);
  feed.AppendMarked("    9: x合同", std::vector<TextSpan>{{8, 14}});
  feed.Flush();
  EXPECT_EQ(log.inserts, 2);
  const std::vector<LineMark> expected = {
      {2, {7, 13}}, {2, {14, 20}}, {4, {9, 15}}, {5, {8, 14}}};
  EXPECT_EQ(log.marks, expected);
  for (const LineMark& mark : log.marks) {
    EXPECT_EQ(log.Line(static_cast<int>(mark.line)).substr(mark.span.begin, 6), "合同");
  }
  // A new search starts with no marks held.
  feed.AppendMarked("    1: 合同", std::vector<TextSpan>{{7, 13}});
  feed.Begin();
  feed.Append("x");
  feed.Flush();
  EXPECT_EQ(log.marks.size(), expected.size());
}

// The default AppendLines of a box that has none of its own.
TEST(LogFeedTest, AppendLinesIsAppendOneByOne) {
  struct OnlyAppends final : ResultsLog {
    void SetText(std::string_view text) override { lines.SetText(text); }
    void Append(std::string_view line) override { lines.Append(line); }
    std::string Text() const override { return lines.Text(); }
    int Count() const override { return lines.Count(); }
    std::string Line(int index) const override { return lines.Line(index); }
    LineList lines;
  };
  for (const char* start : {"", "x", "x\r\n"}) {
    SCOPED_TRACE(start);
    OnlyAppends log;
    log.SetText(start);
    LineList list(start);
    log.AppendLines("a\r\n\r\nb\r\n");
    list.AppendLines("a\r\n\r\nb\r\n");
    LineList expected(start);
    for (const char* line : {"a", "", "b"}) expected.Append(line);
    EXPECT_EQ(log.Text(), expected.Text());
    EXPECT_EQ(list.Text(), expected.Text());
  }
}

struct PlainControls final : FormControls {
  TextBox& Edit1() override { return edit1; }
  TextBox& Edit2() override { return edit2; }
  TextBox& Edit3() override { return edit3; }
  ResultsLog& Memo1() override { return memo1; }
  PlainTextBox edit1{"/d"};
  PlainTextBox edit2{"kw"};
  PlainTextBox edit3{"*.txt"};
  LineList memo1{""};
};

// What a search has found and the log has not yet taken goes in at its
// end in batches of at most kMostLinesPerBatch, or of the log's own
// LinesPerBatch, the window's events handled between them.
TEST(LogFeedTest, TheRestGoesInInBatchesWithTheEventsBetween) {
  for (const std::size_t own_batch : {std::size_t{0}, kMostLinesPerBatch / 8}) {
    SCOPED_TRACE(own_batch);
    const int batch = static_cast<int>(own_batch != 0 ? own_batch : kMostLinesPerBatch);
    MemoryFileSystem fs;
    fs.AddFolder("/d");
    const int files = 2 * batch + batch / 4;
    for (int i = 0; i < files; ++i) fs.AddFile("/d", std::to_string(i) + ".txt", "kw\n");
    struct Controls final : FormControls {
      TextBox& Edit1() override { return edit1; }
      TextBox& Edit2() override { return edit2; }
      TextBox& Edit3() override { return edit3; }
      ResultsLog& Memo1() override { return memo1; }
      PlainTextBox edit1{"/d"};
      PlainTextBox edit2{"kw"};
      PlainTextBox edit3{"*.txt"};
      CountingLog memo1;
    } controls;
    controls.memo1.lines_per_batch = own_batch;
    TForm1 form(controls, fs);
    std::vector<int> lines_at_events;
    form.SetBetweenBatches([&] { lines_at_events.push_back(controls.memo1.Count()); });
    form.Button1Click();
    EXPECT_EQ(lines_at_events, (std::vector<int>{1 + batch, 1 + 2 * batch}));
    // The start line, three batches, the end line.
    EXPECT_EQ(controls.memo1.inserts, 5);
    EXPECT_EQ(controls.memo1.Count(), files + 2);
    EXPECT_EQ(controls.memo1.Line(files + 1), kEndLine);
  }
}

// A folder where two found files show alike: "a\nb.txt" and one whose name
// holds the symbol itself.
class LineBreakNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.AddFolder("/d");
    fs_.AddFile("/d", "a\nb.txt", "x\nkw 1\n");
    fs_.AddFile("/d", "plain.txt", "kw 2\n");
    fs_.AddFile("/d", "a␊b.txt", "kw 3\n");
    fs_.AddFile("/d", "c\r\n.txt", "kw 4\n");
    fs_.AddFile("/d", "none\n.txt", "nothing\n");
  }

  std::string Search(bool matching_lines) {
    TForm1 form(controls_, fs_);
    form.Choices().matching_lines = matching_lines;
    form.Button1Click();
    shown_ = form.Shown();
    return controls_.memo1.Text();
  }

  static std::string Log(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  MemoryFileSystem fs_;
  PlainControls controls_;
  ShownLines shown_;
};

TEST_F(LineBreakNamesTest, EachResultIsOneLineOfTheLogAndOfTheText) {
  EXPECT_EQ(Search(false), Log({std::string(kStartLine), "/d/a␊b.txt", "/d/plain.txt",
                                "/d/a␊b.txt", "/d/c␍␊.txt", std::string(kEndLine)}));
  EXPECT_EQ(ResultsText(controls_.memo1), Log({"/d/a␊b.txt", "/d/plain.txt", "/d/a␊b.txt",
                                               "/d/c␍␊.txt"}));
  EXPECT_EQ(ResultsCsv(controls_.memo1, shown_),
            "\xEF\xBB\xBFpath,line,text\r\n"
            "\"/d/a\nb.txt\",,\r\n"
            "/d/plain.txt,,\r\n"
            "/d/a␊b.txt,,\r\n"
            "\"/d/c\r\n.txt\",,\r\n");
}

TEST_F(LineBreakNamesTest, MatchingLinesBelongToTheRealFile) {
  EXPECT_EQ(Search(true),
            Log({std::string(kStartLine), "/d/a␊b.txt", "    2: kw 1", "/d/plain.txt",
                 "    1: kw 2", "/d/a␊b.txt", "    1: kw 3", "/d/c␍␊.txt", "    1: kw 4",
                 std::string(kEndLine)}));
  EXPECT_EQ(ResultsCsv(controls_.memo1, shown_),
            "\xEF\xBB\xBFpath,line,text\r\n"
            "\"/d/a\nb.txt\",2,kw 1\r\n"
            "/d/plain.txt,1,kw 2\r\n"
            "/d/a␊b.txt,1,kw 3\r\n"
            "\"/d/c\r\n.txt\",1,kw 4\r\n");
  const struct {
    int index;
    LogLineTarget::Kind kind;
    std::string path;
  } cases[] = {
      {0, LogLineTarget::kNone, ""},
      {1, LogLineTarget::kPath, "/d/a\nb.txt"},
      {2, LogLineTarget::kMatchingLine, "/d/a\nb.txt"},
      {3, LogLineTarget::kPath, "/d/plain.txt"},
      {5, LogLineTarget::kPath, "/d/a␊b.txt"},  // the name with the symbol itself
      {6, LogLineTarget::kMatchingLine, "/d/a␊b.txt"},
      {7, LogLineTarget::kPath, "/d/c\r\n.txt"},
      {8, LogLineTarget::kMatchingLine, "/d/c\r\n.txt"},
      {9, LogLineTarget::kNone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const LogLineTarget target = LogLineTargetAt(controls_.memo1, shown_, c.index, fs_);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.path, c.path);
  }
}

// Lines the user moved by editing the log still name their files; a line
// typed to look like a marked one names the file it was shown for.
TEST_F(LineBreakNamesTest, EditingTheLogKeepsTheFilesBehindItsLines) {
  Search(false);
  std::string text = controls_.memo1.Text();
  controls_.memo1.SetText("typed\r\n" + text);
  EXPECT_EQ(LogLineTargetAt(controls_.memo1, shown_, 2, fs_).path, "/d/a\nb.txt");
  EXPECT_EQ(LogLineTargetAt(controls_.memo1, shown_, 5, fs_).path, "/d/c\r\n.txt");
  EXPECT_EQ(LogLineTargetAt(controls_.memo1, shown_, 3, fs_).path, "/d/plain.txt");
}

}  // namespace
}  // namespace kw
