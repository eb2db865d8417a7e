// The text of PDFs, read in a reader process of its own: every line of
// every page in reading order, CJK fonts through poppler-data's CMaps,
// encrypted and damaged files unreadable; and a reader that crashes, hangs,
// runs out of memory or tries to leave its sandbox costs that one file,
// never the search, on every engine and jobs setting.
#include "search/content/documents/reader_documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/results_log.h"
#include "search/search.h"
#include "search/tests/documents_search.h"
#include "search/walk/search_progress.h"
#include "tests/support/pdf_maker.h"
#include "tests/support/plain_scanning.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::PdfFont;
using testing::OnlyPlainScanning;
using testing::PdfMaker;

// 合同编号 in GBK and 合同 in Big5, as the CMaps read them.
constexpr char kGbkContract[] = "\xBA\xCF\xCD\xAC\xB1\xE0\xBA\xC5";
constexpr char kBig5Contract[] = "\xA6\x58\xA6\x50";

struct Line {
  std::uint32_t page;
  std::string text;
  friend bool operator==(const Line&, const Line&) = default;
};
std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << line.page << ":" << line.text;
}

struct Reading {
  PdfRead result;
  std::vector<Line> lines;
};

Reading ReadAll(const std::string& pdf, platform::StopFlags stop = platform::StopFlags()) {
  Reading reading{PdfRead::kRead, {}};
  reading.result = ReadPdfText(
      {pdf},
      [&](std::uint32_t page, std::string_view text) {
        reading.lines.push_back({page, std::string(text)});
        return true;
      },
      stop);
  return reading;
}

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KW_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// WithFault is `pdf` with the test reader's fault marker in a comment
// after its header (a PDF reader skips comments).
std::string WithFault(const std::string& pdf, const std::string& fault) {
  std::string faulty = pdf;
  faulty.insert(faulty.find('\n') + 1, "%KW-FAULT:" + fault + "\n");
  return faulty;
}

std::string TwoPages() {
  return PdfMaker()
      .Page({{{PdfFont::kHelvetica, "Hello world"}}, {{PdfFont::kGbk, kGbkContract}}})
      .Page({{{PdfFont::kBig5, kBig5Contract}}, {{PdfFont::kHelvetica, "second page"}}})
      .Make();
}

const std::vector<Line> kTwoPagesLines = {
    {1, "Hello world"}, {1, "合同编号"}, {2, "合同"}, {2, "second page"}};

class PdfTextTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::UseReaderProgram("", 0); }
};

TEST_F(PdfTextTest, EveryLineOfEveryPageInReadingOrder) {
  struct Case {
    const char* name;
    std::string pdf;
    PdfRead result;
    std::vector<Line> lines;
  };
  std::string garbage = "%PDF-1.7\n";
  garbage.append(3000, 'q');
  const Case cases[] = {
      {"simple font, GB and Big5 CMaps without ToUnicode, two pages", TwoPages(), PdfRead::kRead,
       kTwoPagesLines},
      {"a keyword split across runs and fonts",
       PdfMaker()
           .Page({{{PdfFont::kGbk, "\xBA\xCF\xCD\xAC"}, {PdfFont::kGbk, "\xB1\xE0\xBA\xC5"},
                   {PdfFont::kHelvetica, "7"}}})
           .Make(),
       PdfRead::kRead,
       {{1, "合同编号7"}}},
      {"a rotated page", PdfMaker().Page({{{PdfFont::kHelvetica, "turned"}}}, 90).Make(),
       PdfRead::kRead, {{1, "turned"}}},
      {"a page without text, then one with", PdfMaker().Page({}).Page({{{PdfFont::kHelvetica, "x"}}}).Make(),
       PdfRead::kRead, {{2, "x"}}},
      {"an owner password alone", Fixture("owner-password.pdf"), PdfRead::kRead, kTwoPagesLines},
      {"a user password", Fixture("user-password.pdf"), PdfRead::kUnreadable, {}},
      {"damaged past repair", garbage, PdfRead::kUnreadable, {}},
      {"empty", "", PdfRead::kUnreadable, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading reading = ReadAll(c.pdf);
    EXPECT_EQ(reading.result, c.result);
    EXPECT_EQ(reading.lines, c.lines);
  }
}

TEST_F(PdfTextTest, AReadingEndedEarlyReadsNoFurtherAndTheReaderServesTheNextFile) {
  std::vector<Line> seen;
  const PdfRead result = ReadPdfText(
      {TwoPages()},
      [&](std::uint32_t page, std::string_view text) {
        seen.push_back({page, std::string(text)});
        return false;
      },
      platform::StopFlags());
  EXPECT_EQ(result, PdfRead::kRead);
  EXPECT_EQ(seen, (std::vector<Line>{{1, "Hello world"}}));
  // Split in two pieces, as the document scanner keeps a file.
  const std::string pdf = TwoPages();
  Reading whole{PdfRead::kRead, {}};
  whole.result = ReadPdfText({std::string_view(pdf).substr(0, 100), std::string_view(pdf).substr(100)},
                             [&](std::uint32_t page, std::string_view text) {
                               whole.lines.push_back({page, std::string(text)});
                               return true;
                             },
                             platform::StopFlags());
  EXPECT_EQ(whole.result, PdfRead::kRead);
  EXPECT_EQ(whole.lines, kTwoPagesLines);
}

// The lines of a page reach the search when the page ends, before the
// reader goes on to the next: so a hit on the first page ends the reading
// there. Here the reader stalls after the first page until its processor
// time is up: what the search got of the file is that page, whole.
TEST_F(PdfTextTest, APagesLinesReachTheSearchBeforeTheNextPageIsRead) {
  testing::UseReaderProgram(KW_READER_FAULTY, 1);
  const Reading stalled = ReadAll(WithFault(TwoPages(), "stall"));
  EXPECT_EQ(stalled.result, PdfRead::kUnreadable);
  EXPECT_EQ(stalled.lines, (std::vector<Line>{{1, "Hello world"}, {1, "合同编号"}}));
}

// A reader that crashes, hangs past its processor time or runs out of
// memory ends that file's reading, which is unreadable; the next PDF is
// read by a new reader.
TEST_F(PdfTextTest, AReaderThatFailsCostsOneFile) {
  testing::UseReaderProgram(KW_READER_FAULTY, 1);
  for (const char* fault : {"crash", "hang", "exhaust"}) {
    SCOPED_TRACE(fault);
    const Reading failed = ReadAll(WithFault(TwoPages(), fault));
    EXPECT_EQ(failed.result, PdfRead::kUnreadable);
    EXPECT_TRUE(failed.lines.empty());
    const Reading next = ReadAll(TwoPages());
    EXPECT_EQ(next.result, PdfRead::kRead);
    EXPECT_EQ(next.lines, kTwoPagesLines);
  }
}

#if !defined(_WIN32)
TEST_F(PdfTextTest, TheReaderCanNeitherWriteNorConnectNorStartAProgram) {
  testing::UseReaderProgram(KW_READER_FAULTY, 10);
  testing::TempTree tree;
  const std::string target = tree.Path("written-by-the-reader");
  const Reading reading = ReadAll(WithFault(TwoPages(), "escape " + target));
  EXPECT_EQ(reading.result, PdfRead::kRead);
  std::vector<Line> expected = {{1, "create refused"}, {1, "socket refused"}, {1, "exec refused"}};
  expected.insert(expected.end(), kTwoPagesLines.begin(), kTwoPagesLines.end());
  EXPECT_EQ(reading.lines, expected);
  EXPECT_NE(access(target.c_str(), F_OK), 0);
}
#endif

// A stop raised while the reader works (here, one that hangs) ends the
// reading at once; the next PDF gets a new reader.
TEST_F(PdfTextTest, AStopReachesAReaderAtWork) {
  testing::UseReaderProgram(KW_READER_FAULTY, 60);
  std::atomic<bool> stop{false};
  int looks = 0;
  // The flag is raised on the tenth look, well after the file was handed
  // over: the reader hangs, so the search is waiting for its answer then.
  const std::function<void()> between_blocks = [&] {
    if (++looks == 10) stop = true;
  };
  const Reading stopped =
      ReadAll(WithFault(TwoPages(), "hang"), platform::StopFlags(&stop, nullptr, &between_blocks));
  EXPECT_EQ(stopped.result, PdfRead::kStopped);
  const Reading next = ReadAll(TwoPages());
  EXPECT_EQ(next.result, PdfRead::kRead);
  EXPECT_EQ(next.lines, kTwoPagesLines);
}

// Whole searches with PDFs among the files, readers failing on some: every
// engine and jobs setting lists what one plain job lists, which is what
// each file's text holds, and counts the same files unreadable.
TEST_F(PdfTextTest, EveryEngineAndJobsSettingFindsTheSamePdfs) {
  testing::UseReaderProgram(KW_READER_FAULTY, 1);
  testing::TempTree tree;
  const std::string contract = TwoPages();
  tree.File("a/contract.pdf", contract);
  tree.File("a/other.pdf", PdfMaker().Page({{{PdfFont::kHelvetica, "nothing here"}}}).Make());
  tree.File("a/named.txt", contract);  // a PDF whatever its name
  tree.File("b/locked.pdf", Fixture("user-password.pdf"));
  tree.File("b/crash.pdf", WithFault(contract, "crash"));
  tree.File("b/exhaust.pdf", WithFault(contract, "exhaust"));
  tree.File("b/plain.txt", "合同编号 in plain text\n");
  tree.File("c/hang.pdf", WithFault(contract, "hang"));
  tree.File("c/after.pdf", contract);
  OnlyPlainScanning plain(platform::NativeFileSystem());
  const testing::DocumentsOutcome expected = testing::SearchDocuments(plain, tree.Root(), "合同编号", 1);
  for (const char* name : {"a/contract.pdf", "a/named.txt", "b/plain.txt", "c/after.pdf"}) {
    EXPECT_NE(expected.text.find(tree.Path(name) + "\r\n"), std::string::npos) << name;
  }
  EXPECT_EQ(expected.text.find("other.pdf"), std::string::npos);
  // The locked one and the three whose reader failed, searched as bytes:
  // their text is compressed nowhere here, but the GBK bytes are no UTF-8.
  EXPECT_EQ(expected.unreadable, 4u);
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(testing::SearchDocuments(plain, tree.Root(), "合同编号", jobs), expected);
    EXPECT_EQ(testing::SearchDocuments(platform::NativeFileSystem(), tree.Root(), "合同编号", jobs), expected);
  }
}

}  // namespace
}  // namespace kw
