#include "search/content/keyword_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace kw {
namespace {

// Feeds `text` to a scanner in blocks of `block_size` and reports whether
// the keyword was found.
bool Holds(std::string_view text, std::string_view keyword, std::size_t block_size,
           VectorCode code = BestVectorCode()) {
  KeywordScanner scanner(CompileQuery(Query{std::string(keyword)}, code), block_size);
  scanner.Reset();
  std::size_t offset = 0;
  while (scanner.CanMatch() && offset < text.size()) {
    const std::size_t count = std::min(scanner.FillCapacity(), text.size() - offset);
    std::memcpy(scanner.FillArea(), text.data() + offset, count);
    offset += count;
    switch (scanner.Consume(count)) {
      case KeywordScanner::Verdict::kFound:
        return true;
      case KeywordScanner::Verdict::kNoHit:
        return false;
      case KeywordScanner::Verdict::kNeedMore:
        break;
    }
  }
  return false;
}

struct ScanCase {
  const char* name;
  std::string text;
  std::string keyword;
  bool found;
};

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text.push_back(static_cast<char>(b));
  return text;
}

const ScanCase kScanCases[] = {
    {"keyword on one line", "alpha\nbeta main\ngamma", "main", true},
    {"keyword on three lines", "main\nmain\nmain\n", "main", true},
    {"case counts", "an error here\n", "Error", false},
    {"CR splits a line", "a\rb", "ab", false},
    {"LF splits a line", "a\nb", "ab", false},
    {"CR LF splits a line", "a\r\nb", "ab", false},
    {"LF CR splits a line", "a\n\rb", "ab", false},
    {"last line without line end", "x\ny main", "main", true},
    {"0x1A ends the text", "abc\x1A main", "main", false},
    {"keyword before 0x1A", "main\x1A", "main", true},
    {"keyword on the 0x1A line", "xmainx\x1Ay", "main", true},
    {"0x1A first", "\x1A" "main", "main", false},
    {"empty file", "", "main", false},
    {"only line ends", "\r\n\n\r\r", "main", false},
    {"empty keyword", "anything\n", "", false},
    {"empty keyword on empty file", "", "", false},
    {"keyword with LF", "a\nb", "a\nb", false},
    {"keyword with CR", "a\rb", "a\rb", false},
    {"keyword with 0x1A", "a\x1A" "b", "a\x1A" "b", false},
    {"trailing space needs the space", "main\nmain x", "main ", true},
    {"trailing space missing", "main\nmain", "main ", false},
    {"between NUL bytes", Bytes({0, 0, 'k', 'e', 'y', 0, 0}), "key", true},
    {"after 0x1A in binary", Bytes({0, 0x1A, 'k', 'e', 'y'}), "key", false},
    {"after a UTF-8 byte-order mark", "\xEF\xBB\xBFmain", "main", true},
    {"UTF-16 spelling of ASCII", Bytes({'m', 0, 'a', 0, 'i', 0, 'n', 0}), "main", false},
    {"UTF-8 keyword in UTF-8", "文件搜索\n", "搜索", true},
    {"UTF-8 keyword in GBK", Bytes({0xCB, 0xD1, 0xCB, 0xF7}), "搜索", false},
    {"keyword longer than line", "ma\nin", "main", false},
    {"keyword is the whole text", "main", "main", true},
    {"overlapping prefix", "mamain", "main", true},
    {"one byte keyword", "xyz", "z", true},
};

TEST(KeywordScannerTest, LineRulesWithEveryBlockSize) {
  for (const ScanCase& c : kScanCases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                              std::size_t{256}, KeywordScanner::kDefaultBlockSize}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      EXPECT_EQ(Holds(c.text, c.keyword, block), c.found);
    }
  }
}

TEST(KeywordScannerTest, LineRulesWithEveryVectorCode) {
  for (VectorCode code : AvailableVectorCodes()) {
    for (const ScanCase& c : kScanCases) {
      for (std::size_t block : {5, 64, 100, 4096}) {
        SCOPED_TRACE(std::string(VectorCodeName(code)) + ", " + c.name + ", block " +
                     std::to_string(block));
        EXPECT_EQ(Holds(c.text, c.keyword, block, code), c.found);
      }
    }
  }
}

// HoldsByLines is the rule written the slow, obvious way: split the text
// into lines at LF, CR and CR LF, stop at the first 0x1A, and look for the
// keyword in each line.
bool HoldsByLines(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return false;
  std::string line;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool at_end = i == text.size() || text[i] == '\x1A';
    if (at_end || text[i] == '\n' || text[i] == '\r') {
      if (line.find(keyword) != std::string::npos) return true;
      line.clear();
      if (at_end) return false;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += text[i];
  }
  return false;
}

// Random texts full of line ends, 0x1A bytes and pieces of the keyword, fed
// in blocks of every small size: the block-wise scan must agree with the
// line-by-line rule, carries across blocks included.
TEST(KeywordScannerTest, AgreesWithTheLineByLineRuleOnRandomTexts) {
  std::uint64_t state = 99;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  const std::string alphabet = "abc\r\n\x1A";
  for (VectorCode code : AvailableVectorCodes()) {
    for (int round = 0; round < 1500; ++round) {
      std::string keyword;
      const std::size_t keyword_size = 1 + next() % 5;
      const std::size_t letters = round % 7 == 0 ? 6 : 3;  // now and then with line ends
      for (std::size_t i = 0; i < keyword_size; ++i) keyword += alphabet[next() % letters];
      std::string text;
      const std::size_t size = next() % 300;
      const std::size_t text_letters = next() % 3 == 0 ? 6 : 5;  // with or without 0x1A
      for (std::size_t i = 0; i < size; ++i) text += alphabet[next() % text_letters];
      const std::size_t block = 1 + next() % 80;
      SCOPED_TRACE(std::string(VectorCodeName(code)) + ", round " + std::to_string(round) +
                   ", block " + std::to_string(block));
      EXPECT_EQ(Holds(text, keyword, block, code), HoldsByLines(text, keyword));
    }
  }
}

TEST(KeywordScannerTest, LongLineHoldsKeywordOnlyAtItsEnd) {
  std::string text(1'000'000, 'x');
  text += "needle";
  for (std::size_t block : {std::size_t{256}, std::size_t{4096}, KeywordScanner::kDefaultBlockSize}) {
    SCOPED_TRACE(block);
    EXPECT_TRUE(Holds(text, "needle", block));
    EXPECT_FALSE(Holds(text, "needlex", block));
  }
}

TEST(KeywordScannerTest, KeywordStraddlingEveryBlockBoundary) {
  // Put the keyword at every offset around a block boundary.
  const std::string keyword = "abcdef";
  for (std::size_t offset = 0; offset < 20; ++offset) {
    std::string text(offset, '.');
    text += keyword;
    for (std::size_t block = 1; block <= 9; ++block) {
      SCOPED_TRACE("offset " + std::to_string(offset) + ", block " + std::to_string(block));
      EXPECT_TRUE(Holds(text, keyword, block));
    }
  }
}

TEST(KeywordScannerTest, EndOfTextInALaterBlockStopsTheSearch) {
  std::string text(1000, 'x');
  text += '\x1A';
  text += "main";
  EXPECT_FALSE(Holds(text, "main", 16));
}

TEST(KeywordScannerTest, ResetForgetsThePreviousStream) {
  KeywordScanner scanner(CompileQuery(Query{"abcd"}), 4);
  scanner.Reset();
  std::memcpy(scanner.FillArea(), "xxab", 4);
  ASSERT_EQ(scanner.Consume(4), KeywordScanner::Verdict::kNeedMore);
  scanner.Reset();  // a new file: its "cd" must not complete the old "ab"
  std::memcpy(scanner.FillArea(), "cdxx", 4);
  EXPECT_EQ(scanner.Consume(4), KeywordScanner::Verdict::kNeedMore);
}

}  // namespace
}  // namespace kw
