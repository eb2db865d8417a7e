// The folding search: a table of keyword, text and options, each row in
// UTF-8, GB18030, Big5 and UTF-16 (both byte orders) on every block size
// and vector code, through the verdict's scanners and the matching lines'
// reader; the decoys a byte search of the folded forms falls for; and
// whole searches of a mixed tree, on every engine and jobs setting, that
// must say what one plain job says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "common/utf8.h"
#include "platform/text_codec.h"
#include "search/content/content_scanner.h"
#include "search/content/encodings/encoding_scanner.h"
#include "search/content/keyword_scanner.h"
#include "search/lines/matching_lines.h"
#include "search/query/folding/character_folding.h"
#include "search/query/matcher.h"
#include "search/search_request.h"
#include "search/tests/shown_lines.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using Verdict = ContentScanner::Verdict;
using testing::TempTree;

// Options of a row: C case, W width, Z Chinese forms, B whole words.
Query QueryOf(const std::string& keyword, const char* options, TextEncoding encoding) {
  Query query;
  query.keyword = keyword;
  query.encoding = encoding;
  const std::string o = options;
  query.ignore_case = o.find('C') != std::string::npos;
  query.fold_width = o.find('W') != std::string::npos;
  query.fold_chinese = o.find('Z') != std::string::npos;
  query.whole_words = o.find('B') != std::string::npos;
  return query;
}

struct Row {
  const char* keyword;
  const char* text;
  const char* options;
  bool found;
};

const Row kRows[] = {
    // ASCII
    {"error", "An Error here", "", false},
    {"error", "An Error here", "C", true},
    {"ERROR", "no error", "C", true},
    {"error", "an errer", "C", false},
    {"Error", "ERROR", "WZB", false},
    // accented Latin: simple folding, one character for one
    {"äpfel", "ÄPFEL", "C", true},
    {"äpfel", "apfel", "C", false},
    {"straße", "STRASSE", "C", false},
    {"ÉTÉ", "été", "C", true},
    // Greek: Σ, σ and the final ς are one
    {"ΟΔΟΣ", "οδος", "C", true},
    {"οδοσ", "ΟΔΟΣ", "C", true},
    {"ΟΔΟΣ", "οδος", "", false},
    // Turkish: the simple folding keeps İ and ı apart from i and I
    {"i", "İ", "C", false},
    {"I", "ı", "C", false},
    {"ı", "ı", "C", true},
    {"i", "I", "C", true},
    {"k", "\u212A", "C", true},  // the Kelvin sign folds to k
    // full-width forms, both ways, and the ideographic space
    {"ABC123", "ＡＢＣ１２３", "W", true},
    {"ABC123", "ＡＢＣ１２３", "", false},
    {"abc123", "ＡＢＣ１２３", "W", false},
    {"abc123", "ＡＢＣ１２３", "WC", true},
    {"ＡＢＣ", "xABCx", "W", true},
    {"a,b", "a，b", "W", true},
    {"a b", "a　b", "W", true},
    {"ｄ", "Ｄ", "C", true},
    // Chinese forms, both ways, every form of a one-to-many character
    {"发", "發", "Z", true},
    {"发", "髮", "Z", true},
    {"發", "发", "Z", true},
    {"髮", "发", "Z", true},
    {"发", "發", "", false},
    {"台", "臺", "Z", true},
    {"臺", "台", "Z", true},
    {"台", "颱", "Z", true},
    {"电子发票", "電子發票", "Z", true},
    {"電子發票", "电子发票 No.7", "Z", true},
    // characters with no other form
    {"中", "中", "Z", true},
    {"中", "申", "ZCW", false},
    {"的", "的", "ZCW", true},
    // whole words at ASCII ends
    {"cat", "concat", "B", false},
    {"cat", "cat_x", "B", false},
    {"cat", "the cat sat", "B", true},
    {"cat", "cat", "B", true},
    {"cat", "(cat)", "B", true},
    {"cat", "concat cat", "B", true},
    {"cat", "écat", "B", false},
    {"CAT", "the cat.", "BC", true},
    {"cat", "ｃａｔｓ", "BW", false},
    {"cat", "ｃａｔ！", "BW", true},
    // beside digits and "_"
    {"cat", "cat1", "B", false},
    {"cat", "1cat", "B", false},
    {"123", "a123", "B", false},
    {"123", "x 123 y", "B", true},
    {"v2", "v2.0", "B", true},
    {"_x", "a_x", "B", false},
    {"_x", "a _x", "B", true},
    // at CJK ends nothing is needed beside
    {"cat", "猫cat猫", "B", true},
    {"合同", "签合同书", "B", true},
    {"合同a", "合同ab", "B", false},
    {"合同a", "合同a b", "B", true},
    {"a合同", "ba合同", "B", false},
    // beside bytes that are no character: a stray continuation byte before,
    // a first byte followed by a byte that cannot continue it after, and one
    // cut off by the end of the text (0x1A)
    {"z", "S\xB0z\xF4!", "B", true},
    {"z", "S\xB0z\xF4!\x1A\xB0", "B", true},
    {"z", "az\xF4!", "B", false},
    {"z", "z\xF4\x1A", "B", true},
    {"z", "z\xE4\xB8\x1A", "B", true},
    // decoys: a case variant split by a line end
    {"ERROR", "Err\nor", "C", false},
    {"ERROR", "Err\r\nOR", "C", false},
    {"ERROR", "err\x1Aor", "C", false},
};

std::unique_ptr<ContentScanner> ScannerFor(const Query& query, std::size_t block_size,
                                           VectorCode code) {
  const std::shared_ptr<const Matcher> matcher = CompileQuery(query, code);
  if (query.encoding == TextEncoding::kUtf8) {
    return std::make_unique<KeywordScanner>(matcher, block_size);
  }
  return std::make_unique<encodings::NamedEncodingScanner>(matcher, block_size);
}

bool Holds(ContentScanner& scanner, const std::string& bytes) {
  scanner.Reset();
  if (!scanner.CanMatch()) return false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t count = std::min(scanner.FillCapacity(), bytes.size() - at);
    std::memcpy(scanner.FillArea(), bytes.data() + at, count);
    at += count;
    switch (scanner.Consume(count)) {
      case Verdict::kFound:
        return true;
      case Verdict::kNoHit:
        return false;
      case Verdict::kNeedMore:
        break;
    }
  }
  return scanner.Finish() == Verdict::kFound;
}

// Found is the verdict on `bytes`, the same on every block size and vector
// code, and for a scanner that read another file before.
int Found(const Query& query, const std::string& bytes) {
  int found = -1;
  for (const VectorCode code : AvailableVectorCodes()) {
    for (const std::size_t size : {1, 2, 3, 5, 64, 65536}) {
      auto scanner = ScannerFor(query, size, code);
      Holds(*scanner, "\xD6\xD0 cat Error \xFF\xFE");
      const int verdict = Holds(*scanner, bytes) ? 1 : 0;
      if (found == -1) found = verdict;
      EXPECT_EQ(verdict, found) << VectorCodeName(code) << ", blocks of " << size;
    }
  }
  return found;
}

struct Encoding {
  TextEncoding encoding;
  platform::TextCodec codec;
};

const Encoding kEncodings[] = {
    {TextEncoding::kGb18030, platform::TextCodec::kGb18030},
    {TextEncoding::kBig5, platform::TextCodec::kBig5},
    {TextEncoding::kUtf16Le, platform::TextCodec::kUtf16Le},
    {TextEncoding::kUtf16Be, platform::TextCodec::kUtf16Be},
};

// Encoded is `text` in `codec`, line by line (the line ends as they are
// in each encoding), or false where the encoding cannot store it.
bool Encoded(const std::string& text, platform::TextCodec codec, std::string* out) {
  out->clear();
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n\x1A", at), text.size());
    std::string part;
    if (end > at && !platform::EncodeText(text.substr(at, end - at), codec, &part)) return false;
    out->append(part);
    if (end == text.size()) break;
    std::string mark;
    platform::EncodeText(text.substr(end, 1), codec, &mark);
    out->append(mark);
    at = end + 1;
  }
  return true;
}

TEST(FoldingTest, EveryEncodingFindsWhatTheRowSays) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.keyword) + " in \"" + row.text + "\" with \"" + row.options +
                 "\"");
    const Query utf8 = QueryOf(row.keyword, row.options, TextEncoding::kUtf8);
    EXPECT_EQ(Found(utf8, row.text), row.found ? 1 : 0) << "utf-8";
    // Within one line, and as that line in a file between others.
    const std::string text = row.text;
    if (text.find_first_of("\r\n\x1A") == std::string::npos) {
      EXPECT_EQ(CompileQuery(utf8)->FindInLine(text) != std::string::npos, row.found);
      EXPECT_EQ(Found(utf8, "——\n" + text + "\r\n——"), row.found ? 1 : 0);
    }
    for (const Encoding& e : kEncodings) {
      std::string bytes;
      std::string keyword;
      if (!Encoded(row.text, e.codec, &bytes) || !Encoded(row.keyword, e.codec, &keyword)) {
        continue;  // the encoding cannot store the row
      }
      SCOPED_TRACE(std::string(TextEncodingName(e.encoding)));
      EXPECT_EQ(Found(QueryOf(row.keyword, row.options, e.encoding), bytes), row.found ? 1 : 0);
    }
  }
}

// NoEmptyPieces keeps the lines as ShownLines does and counts the pieces
// of text handed on that point nowhere (a printer that writes each piece
// with fwrite may not be handed a null pointer, even for no bytes).
class NoEmptyPieces final : public MatchingLineOutput {
 public:
  void BeginLine(const LinePlace& place) override {
    shown.BeginLine(place);
  }
  void LineText(std::string_view piece) override {
    if (piece.data() == nullptr) ++empty;
    shown.LineText(piece);
  }
  void EndLine() override { shown.EndLine(); }
  testing::ShownLines shown;
  int empty = 0;
};

TEST(FoldingTest, TheMatchingLinesAreTheLinesTheSearchCounts) {
  TempTree tree;
  int file = 0;
  for (const Row& row : kRows) {
    const std::string text = row.text;
    if (text.find_first_of("\r\n\x1A") != std::string::npos) continue;
    // The lines show bytes that are no character as U+FFFD: the rows of
    // such bytes are the verdict's.
    bool valid = true;
    for (std::string_view rest = text; valid && !rest.empty();) {
      char32_t c;
      const std::size_t length = DecodeUtf8(rest, &c);
      valid = length != 0;
      rest.remove_prefix(length);
    }
    if (!valid) continue;
    SCOPED_TRACE(std::string(row.keyword) + " in \"" + row.text + "\" with \"" + row.options +
                 "\"");
    // The row's text on line 2, at the end of the file and before a line end.
    const std::string path = tree.Path("f" + std::to_string(file++));
    tree.File(path.substr(tree.Root().size() + 1), "x\n" + text + "\n");
    const std::string last = tree.Path("f" + std::to_string(file++));
    tree.File(last.substr(tree.Root().size() + 1), "x\r\n" + text);
    for (const std::size_t block : {1, 3, 4096}) {
      for (const bool excerpt : {true, false}) {
        auto reader = MakeByteLineReader(
            CompileQuery(QueryOf(row.keyword, row.options, TextEncoding::kUtf8)),
            {.most_lines = 0, .excerpt = excerpt}, block);
        for (const std::string& p : {path, last}) {
          NoEmptyPieces out;
          reader->Read(platform::NativeFileSystem(), p, nullptr, out);
          const std::vector<testing::ShownLine> expected =
              row.found ? std::vector<testing::ShownLine>{{"2", text}}
                        : std::vector<testing::ShownLine>{};
          EXPECT_EQ(out.shown.lines, expected)
              << "blocks of " << block << (excerpt ? ", excerpt" : "");
          EXPECT_EQ(out.empty, 0);
        }
      }
    }
  }
}

TEST(FoldingTest, AFoldedFormWhoseBytesStraddleTwoGb18030CharactersIsNoHit) {
  struct Case {
    const char* keyword;
    const char* options;
    const char* form;  // a form of the keyword, straddled in the text
  };
  for (const Case& c : {Case{"发", "Z", "發"}, Case{"台", "Z", "颱"}, Case{"ａ", "W", "a"},
                        Case{"A", "C", "a"}, Case{"Ａ", "CW", "a"}}) {
    SCOPED_TRACE(c.keyword);
    std::string form;
    ASSERT_TRUE(platform::EncodeText(c.form, platform::TextCodec::kGb18030, &form));
    // The form's bytes end one character and start the next: 0x81 and the
    // form's first byte, then its other bytes and 0xA1 (or, for a form of
    // one byte, that byte as a trail byte of 0x81).
    const std::string straddled =
        form.size() == 1 ? "\x81" + form : "\x81" + form.substr(0, 1) + form.substr(1) + "\xA1";
    const Query query = QueryOf(c.keyword, c.options, TextEncoding::kGb18030);
    EXPECT_EQ(Found(query, straddled), 0);
    EXPECT_EQ(Found(query, "\xB0\xA1" + form), 1) << "the form itself is found";
  }
}

TEST(FoldingTest, AKeywordNoneOfWhoseFormsAnEncodingStoresFindsNothingThere) {
  // ς has no form in Big5, but σ does: the keyword keeps a form.
  EXPECT_TRUE(CompileQuery(QueryOf("ς", "C", TextEncoding::kBig5))->EncodingStoresKeyword());
  // U+1F600 and its class: Big5 stores none of it.
  const auto none = CompileQuery(QueryOf("\U0001F600", "CWZ", TextEncoding::kBig5));
  EXPECT_FALSE(none->EncodingStoresKeyword());
  EXPECT_FALSE(none->CanMatch());
  // A form left out costs only its own hits: 髮 has no GBK form under
  // Wine but 发 does; here all three are stored.
  EXPECT_NE(CompileQuery(QueryOf("发", "Z", TextEncoding::kGb18030))->Form(
                encodings::FormKind::kGb18030),
            nullptr);
}

TEST(FoldingTest, TheClassesAreTheTablesClosedBothWays) {
  const folding::Folding chinese{.chinese = true};
  const auto fa = folding::ClassOf(U'发', chinese);
  for (char32_t c : {U'发', U'發', U'髮'}) {
    EXPECT_NE(std::find(fa.begin(), fa.end(), c), fa.end());
    EXPECT_EQ(folding::Fold(c, chinese), folding::Fold(U'发', chinese));
  }
  const folding::Folding both{.case_ = true, .width = true};
  EXPECT_EQ(folding::Fold(U'Ａ', both), folding::Fold(U'a', both));
  EXPECT_NE(folding::Fold(U'Ａ', {.case_ = true}), folding::Fold(U'a', {.case_ = true}));
  EXPECT_EQ(folding::ClassOf(U'中', chinese), std::vector<char32_t>{U'中'});
}

// A tree of files in UTF-8, GB18030 and UTF-16LE, each line a few words
// drawn from forms that the options fold together or keep apart.
void MakeFoldingTree(TempTree& tree) {
  const char* words[] = {"Error",    "ERROR",  "error",    "ＥＲＲＯＲ", "電子發票", "电子发票",
                         "concat",   "cat",    "cat_x",    "猫cat猫",    "ΟΔΟΣ",     "οδος",
                         "臺北",     "台北",   "filler",   "文字",       "ｃａｔ",   "Straße"};
  std::uint64_t state = 29;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  const char* folders[] = {"", "a/", "a/b/", "c/"};
  for (int i = 0; i < 90; ++i) {
    std::string text;
    const std::size_t lines = i % 13 == 0 ? 4000 : 1 + next() % 6;
    for (std::size_t l = 0; l < lines; ++l) {
      text += (l % 2 == 0 ? "filler line " : "lorem ");
      if (next() % (lines > 100 ? 800 : 3) == 0) text += words[next() % std::size(words)];
      text += next() % 2 == 0 ? "\n" : " end\r\n";
    }
    std::string bytes = text;
    switch (next() % 3) {
      case 1:
        if (!platform::EncodeText(text, platform::TextCodec::kGb18030, &bytes)) bytes = text;
        break;
      case 2:
        if (platform::EncodeText(text, platform::TextCodec::kUtf16Le, &bytes)) {
          bytes.insert(0, "\xFF\xFE");
        } else {
          bytes = text;
        }
        break;
      default:
        break;
    }
    tree.File(std::string(folders[next() % 4]) + "f" + std::to_string(i) + ".txt", bytes);
  }
}

// PlainScanning passes everything on, but scans the plain way.
class PlainScanning final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
};

std::string Search(platform::FileSystem& fs, const std::string& root, const Query& query,
                   int jobs) {
  SearchRequest request;
  request.folder = root;
  request.query = query;
  request.mask = std::make_shared<FixedMask>("*.txt");
  request.jobs = jobs;
  LineList log;
  PreparedSearch(std::move(request)).Run(fs, log);
  std::vector<std::string> lines;
  const std::string text = log.Text();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

TEST(FoldingSearchTest, EveryEngineAndJobsSettingSaysWhatOnePlainJobSays) {
  TempTree tree;
  MakeFoldingTree(tree);
  struct Case {
    const char* keyword;
    const char* options;
  };
  const Case cases[] = {{"error", "C"},     {"ERROR", "W"},     {"error", "CW"},
                        {"电子发票", "Z"},  {"台北", "Z"},      {"cat", "B"},
                        {"CAT", "CWB"},     {"οδοσ", "C"},      {"電子發票", "CWZB"},
                        {"straße", "C"},    {"cat", "CWZB"}};
  for (const Case& c : cases) {
    for (const TextEncoding mode :
         {TextEncoding::kUtf8, TextEncoding::kAuto, TextEncoding::kGb18030}) {
      const Query query = QueryOf(c.keyword, c.options, mode);
      SCOPED_TRACE(std::string(c.keyword) + " with \"" + c.options + "\" in " +
                   std::string(TextEncodingName(mode)));
      PlainScanning plain(platform::NativeFileSystem());
      const std::string expected = Search(plain, tree.Root(), query, 1);
      for (const int jobs : {1, 2, 4}) {
        EXPECT_EQ(expected, Search(plain, tree.Root(), query, jobs)) << "plain, " << jobs;
        EXPECT_EQ(expected, Search(platform::NativeFileSystem(), tree.Root(), query, jobs))
            << "native engine, " << jobs;
      }
      // The option finds at least what the exact search finds, and (but
      // for whole words) more in this tree.
      const std::string exact = Search(plain, tree.Root(), QueryOf(c.keyword, "", mode), 1);
      const auto count = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
      if (std::string(c.options) == "B") {
        EXPECT_LT(count(expected), count(exact));
      } else if (std::string(c.options).find('B') == std::string::npos) {
        EXPECT_GE(count(expected), count(exact));
      }
    }
  }
}

}  // namespace
}  // namespace kw
