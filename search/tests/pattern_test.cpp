// Patterns: tables of patterns against texts through the scanner in blocks
// of every small size and whole, the literal every match holds, bad
// patterns, the backtracking limit, and searches of a tree on every engine
// and number of jobs against the plain model of the line rules.
#include "search/query/pattern_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/results_log.h"
#include "fuzz/line_rules_model.h"
#include "search/content/content_scanner.h"
#include "search/content/pattern_scanner.h"
#include "search/lines/matching_lines.h"
#include "search/search.h"
#include "search/tests/matcher_listing.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/temp_tree.h"
#if KW_TEST_DOCUMENTS
#include "search/tests/document_zip.h"
#endif

namespace kw {
namespace {

Query Pattern(std::string pattern, bool ignore_case = false,
              TextEncoding encoding = TextEncoding::kUtf8) {
  Query query{std::move(pattern), encoding};
  query.regex = true;
  query.ignore_case = ignore_case;
  return query;
}

// Found feeds `text` to `scanner` in blocks of its capacity.
bool Found(ContentScanner& scanner, std::string_view text) {
  scanner.Reset();
  if (!scanner.CanMatch()) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = std::min(scanner.FillCapacity(), text.size() - at);
    std::copy_n(text.data() + at, n, scanner.FillArea());
    at += n;
    switch (scanner.Consume(n)) {
      case ContentScanner::Verdict::kFound: return true;
      case ContentScanner::Verdict::kNoHit: return false;
      case ContentScanner::Verdict::kNeedMore: break;
    }
  }
  return scanner.Finish() == ContentScanner::Verdict::kFound;
}

struct TextCase {
  const char* name;
  const char* pattern;
  std::string text;
  bool found;
  bool ignore_case = false;
  bool whole_words = false;
};

std::vector<TextCase> TextCases() {
  using std::string;
  return {
      // The line ends: LF, CR and CR LF each end one line.
      {"^ after LF", "^b", "a\nb", true},
      {"^ after CR", "^b", "a\rb", true},
      {"^ after CR LF", "^b", "a\r\nb", true},
      {"$ before CR", "a$", "a\rb", true},
      {"$ before CR LF", "a$", "xa\r\nb", true},
      {"not across a line end", "a.b", "a\nb", false},
      {"CR LF is one line end, no empty line", "^$", "a\r\nb", false},
      {"LF CR is two, an empty line between", "^$", "a\n\rb", true},
      {"a line end at the end opens no line", "^$", "a\r\n", false},
      {"an empty line inside", "^$", "a\n\nb", true},
      {"$ is the line's end, not a later one", "^a$", "ab\nb", false},
      // 0x1A ends the text.
      {"nothing after 0x1A", "b", string("a\x1A" "b", 3), false},
      {"0x1A ends its line", "a$", string("xa\x1A" "b", 4), true},
      {"a literal after 0x1A", "needle", string("x\x1A needle", 9), false},
      // Empty matches: every file that has a line, as grep.
      {"empty pattern, one line", "", "x", true},
      {"empty pattern, an empty line", "x*", "\n", true},
      {"empty pattern, no line", "x*", "", false},
      {"empty pattern, 0x1A first", "x*", string("\x1A" "abc", 4), false},
      // Classes over UTF-8.
      {"two characters, not six bytes", "^.{2}$", "中文", true},
      {"\\w knows CJK", "^\\w+$", "合同编号", true},
      {"CJK range", "[\\x{4e00}-\\x{9fa5}]{2}", "abc合同", true},
      {"CJK range, none", "[\\x{4e00}-\\x{9fa5}]", "abc，。", false},
      {"\\d is a digit", "FP\\d{8}", "发票 FP20240117", true},
      {"\\d needs eight", "FP\\d{8}", "发票 FP2024011", false},
      // Bytes that are not UTF-8 match nothing, and fail nothing.
      {"a literal beside broken bytes", "合同\\d", "\xFF\xFE合同7", true},
      {"a broken byte is no character", "^.合", "\xFF合", false},
      {"a class beside broken bytes", "[a-z]+\\d", "\xC3(ab1", true},
      // Caseless, by Unicode's simple folding.
      {"caseless Latin", "ÄRGER", "kein ärger", true, true},
      {"caseless Greek", "ΣΟΦΙΑ", "σοφια", true, true},
      {"case counts without it", "ÄRGER", "kein ärger", false},
      // The literal every match holds, and the line around it.
      {"the literal's line", "fn [a-z]+_test", "x\nfn foo_test\ny", true},
      {"the literal, the rest on another line", "^fn .*_test", "fn x\ny_test", false},
      {"the literal twice, the second line matches", "^a.*_test$", "b_test\na_test", true},
      {"the literal on its own, in vain", "[A-Z]-\\d+合同", "x-1合同\n合同", false},
      {"after a CR, the literal", "^id=\\d", "zz\rid=7", true},
      // Whole words: an alphabetic end has no letter, digit or "_" beside
      // it; a Chinese end needs nothing.
      {"whole words: inside a word", "ca[t]", "concat", false, false, true},
      {"whole words: beside _", "c.t", "cat_x", false, false, true},
      {"whole words: beside punctuation", "c.t", "the cat.", true, false, true},
      {"whole words: beside Chinese", "c.t", "猫cat猫", true, false, true},
      {"whole words: a Chinese pattern inside Chinese", "合同", "签合同书", true, false, true},
      {"whole words: a digit beside", "FP\\d{2}", "FP123", false, false, true},
      {"whole words: caseless too", "CAT", "a Cat!", true, true, true},
  };
}

TEST(PatternTest, TextsInBlocksOfEverySize) {
  for (const TextCase& c : TextCases()) {
    Query query = Pattern(c.pattern, c.ignore_case);
    query.whole_words = c.whole_words;
    const auto matcher = CompileQuery(query);
    ASSERT_TRUE(matcher->CompileError().empty()) << c.name << ": " << matcher->CompileError();
    for (const std::size_t block : {1, 2, 3, 5, 64 * 1024}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      PatternScanner scanner(matcher, block);
      EXPECT_EQ(Found(scanner, c.text), c.found);
      // The scanner made for the search is the same.
      if (block == 64 * 1024) {
        EXPECT_EQ(Found(*MakeContentScanner(matcher, false), c.text), c.found);
      }
    }
  }
}

// The matching lines' reader finds a file's hits where the scanner does.
TEST(PatternTest, TheLinesShownAreTheLinesThatMatch) {
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.name);
    Query query = Pattern(c.pattern, c.ignore_case);
    query.whole_words = c.whole_words;
    const auto matcher = CompileQuery(query);
    LineHitFinder finder(*matcher);
    bool any = false;
    for (const std::string& line : fuzz::ModelLines(c.text)) {
      // Fed in pieces: only the line's end decides.
      for (std::size_t at = 0; at < line.size(); at += 2) {
        EXPECT_EQ(finder.Feed(std::string_view(line).substr(at, 2)), LineHitFinder::npos);
      }
      const std::uint64_t hit = finder.EndLine();
      EXPECT_EQ(hit != LineHitFinder::npos, matcher->FindInLine(line) != std::string::npos);
      any = any || hit != LineHitFinder::npos;
      finder.NewLine();
    }
    EXPECT_EQ(any, c.found);
  }
}

TEST(PatternTest, TheLiteralEveryMatchHolds) {
  const struct {
    const char* pattern;
    const char* literal;
  } cases[] = {
      {"fn [a-z]+_test", "_test"},
      {"合同编号\\s*[A-Z]-\\d+", "合同编号"},
      {"abc?", "ab"},
      {"abc+", "abc"},
      {"abc*d", "ab"},
      {"x{0,3}yz", "yz"},
      {"x{2}yz", "yz"},
      {"\\101bc", "bc"},
      {"\\pLab", "ab"},
      {"\\p{Han}ab\\1c", "ab"},
      {"\\cJab", "ab"},
      {"a{,3}bc", "a{,3}bc"},  // not a quantifier in PCRE2 10.42
      {"\\x41bcd", "bcd"},
      {"\\x{4e00}文字", "文字"},
      {"a\\.b", "a.b"},
      {"(abc)?def", "def"},
      {"(abc)+d", "d"},
      {"[abc]+xyz", "xyz"},
      {"[]ab]+xy", "xy"},
      {"[[:alpha:]]xy", "xy"},
      {"\\d{3}-\\d{4}-\\d{4}", "-"},
      {"\\d+", ""},
      {"a|b", ""},
      {"(foo|bar)baz", ""},
      {"(?i)abc", ""},
      {"\\Qa.b\\E", ""},
      {"", ""},
      {"..", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RequiredLiteral(c.pattern), c.literal) << c.pattern;
  }
  // Caseless: the bytes are not the match.
  EXPECT_TRUE(CompileQuery(Pattern("abc", true))->EveryLineIsCandidate());
  EXPECT_FALSE(CompileQuery(Pattern("abc"))->EveryLineIsCandidate());
}

TEST(PatternTest, APatternThatDoesNotCompileIsNoSearch) {
  const struct {
    const char* pattern;
    const char* message;
  } cases[] = {
      {"a(b", "the pattern does not compile at offset 3: missing closing parenthesis"},
      {"合同[", "the pattern does not compile at offset 3: missing terminating ] for character class"},
      {"x{2,1}", "the pattern does not compile at offset 5: numbers out of order in {} quantifier"},
      {"\xFF", "the pattern does not compile at offset 0: UTF-8 error: illegal byte (0xfe or 0xff)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto matcher = CompileQuery(Pattern(c.pattern));
    EXPECT_EQ(matcher->CompileError(), c.message);
    EXPECT_FALSE(matcher->CanMatch());
    EXPECT_FALSE(Found(*MakeContentScanner(matcher, false), "a(b 合同[ x{2,1}"));
  }
  EXPECT_EQ(CompileQuery(Pattern("a(b)"))->CompileError(), "");
  EXPECT_EQ(CompileQuery(Query{"a(b"})->CompileError(), "") << "a keyword is no pattern";
}

// `(a+)+$` on a long run of "a" and a "b" backtracks without end: the line
// gives up at the limit, is counted once, and the next line is still read.
TEST(PatternTest, ALineThatReachesTheLimitIsCountedAndTheSearchGoesOn) {
  const auto matcher = CompileQuery(Pattern("(a+)+$"));
  const std::string hopeless = std::string(100000, 'a') + "b";
  PatternScanner scanner(matcher);
  EXPECT_FALSE(Found(scanner, hopeless));
  EXPECT_EQ(matcher->LimitedLines(), 1u);
  EXPECT_TRUE(Found(scanner, hopeless + "\naaa"));
  EXPECT_EQ(matcher->LimitedLines(), 2u);
  EXPECT_EQ(CompileQuery(Pattern("a+$"))->LimitedLines(), 0u);
}

using testing::ListingWith;
using testing::PlainScanning;
using testing::SortedLines;

// A tree of files whose lines hold the patterns' pieces early, late, around
// the 64 KiB border, on long lines, after 0x1A, split by CR LF at the
// border: each pattern lists, on every engine and number of jobs, what one
// plain job lists, and that is what the line rules' model says.
TEST(PatternTest, EveryEngineAndNumberOfJobsListsWhatThePlainModelLists) {
  testing::TempTree tree;
  std::vector<std::pair<std::string, std::string>> files;
  std::uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  const char* pieces[] = {"fn foo_test", "fn Foo_test", "合同编号 A-17", "合同编号A-x",
                          "\x1A", "\r\n", "\r", "\n", "", "FP20240117", "_test", "aaaa"};
  for (int i = 0; i < 60; ++i) {
    std::string text;
    const std::size_t size = i % 9 == 0 ? 70000 + next() % 70000 : next() % 3000;
    const bool long_lines = i % 4 == 0;
    while (text.size() < size) {
      text += long_lines ? "filler text without end " : "filler\n";
      if (next() % 40 == 0) text += pieces[next() % std::size(pieces)];
    }
    if (i % 9 == 0) text.insert(65535, "\r\n");
    const std::string name = (i % 3 == 0 ? "a/" : i % 3 == 1 ? "b/c/" : "") + std::to_string(i);
    tree.File(name, text);
    files.emplace_back(tree.Path(name), text);
  }
  tree.File("empty", "");
  for (const char* pattern : {"fn [a-z]+_test", "合同编号\\s*[A-Z]-\\d+", "^$", "x*", "FP\\d{8}$",
                              "\\d{3}", "filler$", "^[^f]"}) {
    SCOPED_TRACE(pattern);
    const auto matcher = CompileQuery(Pattern(pattern));
    std::vector<std::string> model;
    for (const auto& [path, text] : files) {
      for (const std::string& line : fuzz::ModelLines(text)) {
        if (matcher->FindInLine(line) != std::string::npos) {
          model.push_back(path);
          break;
        }
      }
    }
    std::sort(model.begin(), model.end());
    PlainScanning plain(platform::NativeFileSystem());
    const std::string expected = ListingWith(plain, tree.Root(), matcher, 1);
    EXPECT_EQ(SortedLines(expected), model);
    for (const int jobs : {1, 2, 4}) {
      EXPECT_EQ(ListingWith(plain, tree.Root(), matcher, jobs), expected) << "plain, " << jobs;
      EXPECT_EQ(ListingWith(platform::NativeFileSystem(), tree.Root(), matcher, jobs), expected)
          << "native engine, " << jobs;
    }
  }
}

// In another encoding the decoded text is matched.
TEST(PatternTest, AnEncodingsTextIsMatchedDecoded) {
  // 合同 A-17 in GB18030, then a line in UTF-16LE's bytes.
  const std::string gb = "x\r\n\xBA\xCF\xCD\xAC A-17\r\n";
  const auto in_gb = CompileQuery(Pattern("^合同\\s*[A-Z]-\\d+$", false, TextEncoding::kGb18030));
  for (const std::size_t block : {1, 3, 64 * 1024}) {
    DecodedPatternScanner scanner(in_gb, block);
    EXPECT_TRUE(Found(scanner, gb)) << block;
    EXPECT_FALSE(Found(scanner, "\xBA\xCF\xCD\xAC A-\r\n17")) << block;
  }
  const auto in_utf16 = CompileQuery(Pattern("^a.c$", false, TextEncoding::kUtf16Le));
  EXPECT_TRUE(Found(*MakeContentScanner(in_utf16, false), std::string("z\0\n\0a\0\x2D\x4E" "c\0", 10)));
  EXPECT_FALSE(Found(*MakeContentScanner(in_utf16, false), std::string("a\0b\0b\0c\0", 8)));
}

#if KW_TEST_DOCUMENTS
// In a document the pattern is matched in its text, paragraph by paragraph:
// `$` at a paragraph's end, whatever part it stands in.
TEST(PatternTest, ADocumentsTextIsMatchedLineByLine) {
  const std::string pptx = testing::Pptx("<a:p><a:r><a:t>合同</a:t></a:r></a:p>",
                                         "<a:p><a:r><a:t>编号 A-17</a:t></a:r></a:p>");
  const struct {
    const char* pattern;
    bool found;
  } cases[] = {
      {"^编号\\s*[A-Z]-\\d+$", true},
      {"^合同$", true},
      {"合同.*编号", false},  // two paragraphs
      {"A-1$", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Found(*MakeContentScanner(CompileQuery(Pattern(c.pattern)), true), pptx), c.found);
  }
}
#endif

}  // namespace
}  // namespace kw
