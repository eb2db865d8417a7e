#include "search/lines/matching_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "common/place_labels.h"
#include "common/exceptions.h"
#include "common/results_log.h"
#include "platform/forwarding_file_system.h"
#include "search/lines/matching_lines_log.h"
#include "search/tests/shown_lines.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/memory_file_system.h"

namespace kw {
namespace {

using testing::MemoryFileSystem;

struct Shown {
  std::uint64_t number;
  std::string text;
  friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& shown, std::ostream* os) {
  *os << shown.number << ": \"" << shown.text << "\"";
}

// Collected keeps what a reader hands on; a line's pieces are joined.
class Collected final : public MatchingLineOutput {
 public:
  void BeginLine(const LinePlace& place) override {
    EXPECT_FALSE(open_);
    open_ = true;
    lines.push_back({testing::NumberOf(place), {}});
    places.emplace_back(testing::NameOf(place));
  }
  void LineText(std::string_view piece) override {
    EXPECT_TRUE(open_);
    lines.back().text.append(piece);
    ++pieces;
  }
  void EndLine() override {
    EXPECT_TRUE(open_);
    open_ = false;
  }

  std::vector<Shown> lines;
  std::vector<std::string> places;
  int pieces = 0;

 private:
  bool open_ = false;
};

struct ReadOutcome {
  std::vector<Shown> lines;
  MatchingLinesResult result;
};

ReadOutcome ReadLines(std::string_view content, std::string_view keyword,
                      const MatchingLineLimits& limits, std::size_t block_size) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "f", std::string(content));
  Collected out;
  auto reader = MakeByteLineReader(CompileQuery(Query{std::string(keyword)}), limits, block_size);
  ReadOutcome outcome;
  outcome.result = reader->Read(fs, "/m/f", nullptr, out);
  outcome.lines = out.lines;
  EXPECT_EQ(fs.OpenHandles(), 0);
  return outcome;
}

std::string Repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text.append(unit);
  return text;
}

struct LineCase {
  const char* name;
  std::string content;
  std::string keyword;
  // The lines shown in the window's form (at most 20), the bytes of every
  // matching line in the command line's form.
  std::vector<Shown> excerpts;
  std::uint64_t lines_left;
  std::vector<Shown> whole;
};

std::vector<LineCase> LineCases() {
  std::vector<LineCase> cases = {
      {"first line", "kw here\nb\nc\n", "kw", {{1, "kw here"}}, 0, {{1, "kw here"}}},
      {"last line without a line end", "a\nb\nend kw", "kw", {{3, "end kw"}}, 0, {{3, "end kw"}}},
      {"CR, CR LF, LF, and LF CR with an empty line between",
       "a\rkw1\r\nb\nkw2\n\rkw3",
       "kw",
       {{2, "kw1"}, {4, "kw2"}, {6, "kw3"}},
       0,
       {{2, "kw1"}, {4, "kw2"}, {6, "kw3"}}},
      {"a line with several hits is shown once", "kw kw kw\n", "kw", {{1, "kw kw kw"}}, 0,
       {{1, "kw kw kw"}}},
      {"a keyword never spans a line end", "k\r\nw\nk\rw\n", "kw", {}, 0, {}},
      {"0x1A ends the text before a later hit", "kw a\n\x1Akw b\n", "kw", {{1, "kw a"}}, 0,
       {{1, "kw a"}}},
      {"0x1A ends the line it stands in", "a kw\x1A kw\nkw\n", "kw", {{1, "a kw"}}, 0,
       {{1, "a kw"}}},
      {"nothing after a 0x1A", "abc\x1A\nkw\n", "kw", {}, 0, {}},
      {"control characters as symbols, tab kept",
       std::string("\x01kw\x7F\t\x00!\n", 8),
       "kw",
       {{1, "␁kw␡\t␀!"}},
       0,
       {{1, std::string("\x01kw\x7F\t\x00!", 7)}}},
      {"bytes that are not UTF-8, and invisible characters",
       "kw\xFF\xC3 \xE2\x80\x8B|\xE2\x80\xAE|\xEF\xBB\xBF\n",
       "kw",
       {{1, "kw\xEF\xBF\xBD\xEF\xBF\xBD <U+200B>|<U+202E>|<U+FEFF>"}},
       0,
       {{1, "kw\xFF\xC3 \xE2\x80\x8B|\xE2\x80\xAE|\xEF\xBB\xBF"}}},
      {"a line of 200 characters is whole", Repeat("合", 198) + "kw\n", "kw",
       {{1, Repeat("合", 198) + "kw"}}, 0, {{1, Repeat("合", 198) + "kw"}}},
      {"a long line is cut on both sides around its first hit",
       Repeat("a", 300) + "kw" + Repeat("b", 300) + "kw\n",
       "kw",
       {{1, "…" + Repeat("a", 40) + "kw" + Repeat("b", 158) + "…"}},
       0,
       {{1, Repeat("a", 300) + "kw" + Repeat("b", 300) + "kw"}}},
      {"a long line cut where it starts near the hit",
       "xkw" + Repeat("合", 400) + "\n",
       "kw",
       {{1, "xkw" + Repeat("合", 197) + "…"}},
       0,
       {{1, "xkw" + Repeat("合", 400)}}},
      {"a hit near the end of a long line shows 200 characters before it ends",
       Repeat("y", 5000) + "kw" + "tail\n",
       "kw",
       {{1, "…" + Repeat("y", 194) + "kwtail"}},
       0,
       {{1, Repeat("y", 5000) + "kwtail"}}},
      {"a hit across the 64 KiB border",
       Repeat("x", 64 * 1024 - 1) + "kw" + "tail\nnext kw\n",
       "kw",
       {{1, "…" + Repeat("x", 194) + "kwtail"}, {2, "next kw"}},
       0,
       {{1, Repeat("x", 64 * 1024 - 1) + "kwtail"}, {2, "next kw"}}},
      {"a cut never splits a character",
       Repeat("é", 1000) + "kw" + Repeat("é", 1000) + "\n",
       "kw",
       {{1, "…" + Repeat("é", 40) + "kw" + Repeat("é", 158) + "…"}},
       0,
       {{1, Repeat("é", 1000) + "kw" + Repeat("é", 1000)}}},
  };
  // The cap: 25 matching lines, 20 shown, "…还有 5 行"; every one in the
  // command line's form.
  LineCase cap{"20 lines shown, the rest counted to the end", "", "kw", {}, 5, {}};
  for (int i = 1; i <= 25; ++i) {
    cap.content += "line " + std::to_string(i) + " kw\nno hit\n";
    const Shown shown{static_cast<std::uint64_t>(2 * i - 1), "line " + std::to_string(i) + " kw"};
    if (i <= 20) cap.excerpts.push_back(shown);
    cap.whole.push_back(shown);
  }
  cases.push_back(cap);
  return cases;
}

// Every case in small blocks too, so that lines, line ends (a CR LF split
// between two blocks) and hits fall across block borders.
TEST(MatchingLinesTest, LineCasesInEveryBlockSize) {
  for (const LineCase& c : LineCases()) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                    std::size_t{7}, std::size_t{64 * 1024}}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      const ReadOutcome excerpts = ReadLines(c.content, c.keyword, {20, true}, block);
      EXPECT_EQ(excerpts.result.outcome, MatchingLinesResult::kRead);
      EXPECT_EQ(excerpts.result.system_error, 0);
      EXPECT_EQ(excerpts.lines, c.excerpts);
      EXPECT_EQ(excerpts.result.lines_left, c.lines_left);

      const ReadOutcome whole = ReadLines(c.content, c.keyword, {0, false}, block);
      EXPECT_EQ(whole.lines, c.whole);
      EXPECT_EQ(whole.result.lines_left, 0u);
    }
  }
}

// A whole line longer than what is kept before its hit is read again from
// its start: every byte comes out, in order, and the lines after it too.
TEST(MatchingLinesTest, AVeryLongWholeLineComesOutWhole) {
  const std::string first = Repeat("0123456789abcdef", kMostHeldLineBytes / 8) + "kw end";
  const std::string second = "short kw";
  const std::string third = Repeat("z", kMostHeldLineBytes + 5) + "kw";
  const std::string content = first + "\r\n" + second + "\n" + third;
  for (const std::size_t block : {std::size_t{4096}, std::size_t{64 * 1024}}) {
    SCOPED_TRACE(block);
    const ReadOutcome whole = ReadLines(content, "kw", {0, false}, block);
    ASSERT_EQ(whole.lines.size(), 3u);
    EXPECT_TRUE(whole.lines[0] == (Shown{1, first}));
    EXPECT_EQ(whole.lines[1], (Shown{2, second}));
    EXPECT_TRUE(whole.lines[2] == (Shown{3, third}));
  }
}

TEST(MatchingLinesTest, AFailedReadIsReportedAndAStopEndsTheReading) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "bad", "kw\n");
  fs.AddFile("/m", "big", Repeat("kw\n", 1000));
  fs.FailReadOf("/m/bad", EIO);
  auto reader = MakeByteLineReader(CompileQuery(Query{"kw"}), {}, 16);
  Collected out;
  const MatchingLinesResult failed = reader->Read(fs, "/m/bad", nullptr, out);
  EXPECT_EQ(failed.system_error, EIO);
  EXPECT_TRUE(out.lines.empty());

  const MatchingLinesResult missing = reader->Read(fs, "/m/missing", nullptr, out);
  EXPECT_EQ(missing.outcome, MatchingLinesResult::kSkipped);
  EXPECT_EQ(missing.system_error, 0);

  std::atomic<bool> stop{true};
  const MatchingLinesResult stopped = reader->Read(fs, "/m/big", &stop, out);
  EXPECT_EQ(stopped.outcome, MatchingLinesResult::kStopped);
  EXPECT_EQ(stopped.lines_left, 0u);
  EXPECT_EQ(fs.OpenHandles(), 0);
}

// A stop that comes while a large file is read ends the reading before the
// next block: the window's stop reaches inside a file whose lines are read.
TEST(MatchingLinesTest, AStopEndsTheReadingAtTheNextBlock) {
  class StopAtRead final : public testing::AlteringFileSystem {
   public:
    StopAtRead(platform::FileSystem& inner, std::atomic<bool>& stop)
        : AlteringFileSystem(inner), stop_(stop) {}
    int Read(platform::FileHandle file, char* buffer, std::size_t size,
             std::size_t* bytes_read) override {
      if (++reads == 3) stop_.store(true);
      return ForwardingFileSystem::Read(file, buffer, size, bytes_read);
    }
    int reads = 0;

   private:
    std::atomic<bool>& stop_;
  };
  MemoryFileSystem memory;
  memory.AddFolder("/m");
  memory.AddFile("/m", "big", Repeat("kw\n", 100000));
  std::atomic<bool> stop{false};
  StopAtRead fs(memory, stop);
  Collected out;
  const MatchingLinesResult result = MakeByteLineReader(CompileQuery(Query{"kw"}), {0, false}, 4096)
                                         ->Read(fs, "/m/big", &stop, out);
  EXPECT_EQ(result.outcome, MatchingLinesResult::kStopped);
  EXPECT_EQ(fs.reads, 3);
  EXPECT_EQ(out.lines.size(), 3u * 4096 / 3);
  EXPECT_EQ(memory.OpenHandles(), 0);
}

// The seam for readers of decoded text: places stand for numbers, and the
// limit and the excerpt are those of the byte reader.
TEST(MatchingLinesTest, DecodedLinesKeepTheLimitAndTheExcerpt) {
  Collected out;
  const std::shared_ptr<const Matcher> compiled = CompileQuery(Query{"合同"});
  DecodedLineMatcher matcher(*compiled, {2, true}, out);
  matcher.Take({PlaceKind::kNamed, 0, "Sheet1!B3"}, "合同编号 A-17");
  matcher.Take({PlaceKind::kNamed, 0, "Sheet1!B4"}, "无关");
  matcher.Take({PlaceKind::kLine, 7}, Repeat("a", 300) + "合同");
  matcher.Take({PlaceKind::kNamed, 0, "Sheet2!A1"}, "合同");
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(out.places, (std::vector<std::string>{"Sheet1!B3", ""}));
  EXPECT_EQ(out.lines[0].number, 0u);
  EXPECT_EQ(out.lines[0].text, "合同编号 A-17");
  EXPECT_EQ(out.lines[1].number, 7u);
  EXPECT_EQ(out.lines[1].text, "…" + Repeat("a", 198) + "合同");
  EXPECT_EQ(matcher.LinesLeft(), 1u);
}

TEST(MatchingLinesLogTest, LinesFollowTheirPathAndAFailureRaises) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  std::string many;
  for (int i = 0; i < 23; ++i) many += "合同 " + std::to_string(i) + "\n";
  fs.AddFile("/m", "a", many);
  fs.AddFile("/m", "bad", "合同\n");
  fs.FailReadOf("/m/bad", EIO);
  LineList log;
  MatchingLinesLog shown(log, fs, MakeMatchingLineReader(CompileQuery(Query{"合同"}), false, {}),
                         nullptr, &PlaceLabel);
  shown.Append("/m/a");
  std::string expected = "/m/a\r\n";
  for (int i = 0; i < 20; ++i) {
    expected += "    " + std::to_string(i + 1) + ": 合同 " + std::to_string(i) + "\r\n";
  }
  expected += "    …还有 3 行\r\n";
  EXPECT_EQ(log.Text(), expected);
  EXPECT_FALSE(shown.Stopped());
  EXPECT_THROW(shown.Append("/m/bad"), EInOutError);
  EXPECT_EQ(log.Line(log.Count() - 1), "/m/bad");

  // A stop leaves the path, no lines and no count, and is told.
  std::atomic<bool> stop{true};
  LineList stopped_log;
  MatchingLinesLog stopped(stopped_log, fs,
                           MakeMatchingLineReader(CompileQuery(Query{"合同"}), false, {}), &stop,
                           &PlaceLabel);
  stopped.Append("/m/a");
  EXPECT_EQ(stopped_log.Text(), "/m/a\r\n");
  EXPECT_TRUE(stopped.Stopped());
}

TEST(MatchingLinesLogTest, LogLinesAreParsedBack) {
  const struct {
    std::string line;
    bool parsed;
    ParsedLogLine::Kind kind;
    std::string label;
    std::string text;
  } cases[] = {
      {MatchingLineLogText(123, "", "合同编号 A-17 已签"), true, ParsedLogLine::kMatchingLine,
       "123", "合同编号 A-17 已签"},
      {MatchingLineLogText(0, "Sheet1!B3", "a: b"), true, ParsedLogLine::kMatchingLine,
       "Sheet1!B3", "a: b"},
      {MatchingLineLogText(4, "", ""), true, ParsedLogLine::kMatchingLine, "4", ""},
      {MoreLinesLogText(17), true, ParsedLogLine::kMoreLines, "17", ""},
      {"/home/me/a.txt", false, ParsedLogLine::kMatchingLine, "", ""},
      {"     5: five spaces", false, ParsedLogLine::kMatchingLine, "", ""},
      {"    no label end", false, ParsedLogLine::kMatchingLine, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedLogLine parsed;
    ASSERT_EQ(ParseMatchingLogLine(c.line, &parsed), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.label, c.label);
    EXPECT_EQ(parsed.text, c.text);
  }
  EXPECT_EQ(MatchingLineLogText(123, "", "合同编号 A-17 已签"), "    123: 合同编号 A-17 已签");
  EXPECT_EQ(MoreLinesLogText(7), "    …还有 7 行");
}

}  // namespace
}  // namespace kw
