// The matching lines of the content modes: a file's text in a chosen
// encoding, decoded, and (search/tests/matching_lines_documents_test.cpp)
// the paragraphs and cells of documents. The strongest check is the
// differential one: for every mode, the files that show at least one line
// are exactly the files the search lists.
#include "search/lines/matching_lines_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "platform/text_codec.h"
#include "search/content/encodings/decoded_text.h"
#include "search/lines/matching_lines.h"
#include "search/lines/matching_lines_log.h"
#include "search/search.h"
#include "search/tests/shown_lines.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::MemoryFileSystem;

using Shown = testing::ShownLine;
using Collected = testing::ShownLines;

// In is `utf8` in `codec`, or empty where the system cannot store it there
// (a Windows without code page 54936, as Wine is, has no four-byte GB18030
// characters).
std::string In(platform::TextCodec codec, std::string_view utf8) {
  std::string bytes;
  if (!platform::EncodeText(utf8, codec, &bytes)) return {};
  return bytes;
}

// The four-byte GB18030 form of 😀, and what the decoded text shows for it.
constexpr std::string_view kGbSmile = "\x94\x39\xFC\x36";
std::string ShownSmile() {
  std::string form;
  const bool known = platform::EncodeText("😀", platform::TextCodec::kGb18030, &form);
  return known ? "😀" : "\xEF\xBF\xBD";
}
std::string Gb(std::string_view utf8) { return In(platform::TextCodec::kGb18030, utf8); }
std::string Le(std::string_view utf8) { return In(platform::TextCodec::kUtf16Le, utf8); }
std::string Be(std::string_view utf8) { return In(platform::TextCodec::kUtf16Be, utf8); }
std::string Big5(std::string_view utf8) { return In(platform::TextCodec::kBig5, utf8); }

std::string Repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text.append(unit);
  return text;
}

struct Read {
  std::vector<Shown> lines;
  MatchingLinesResult result;
};

Read ReadWith(const std::string& content, std::string_view keyword, TextEncoding encoding,
              const MatchingLineLimits& limits) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "f", content);
  ContentOptions options;
  options.encoding = encoding;
  Collected out;
  Read read;
  read.result =
      MakeMatchingLineReader(CompileQuery(QueryOf(keyword, options)), options.documents, limits)
          ->Read(fs, "/m/f", nullptr, out);
  read.lines = out.lines;
  EXPECT_EQ(fs.OpenHandles(), 0);
  return read;
}

struct EncodingCase {
  const char* name;
  TextEncoding encoding;
  std::string content;
  std::string keyword;
  std::vector<Shown> excerpts;  // the window's form, at most 20
  std::uint64_t lines_left;
  std::vector<Shown> whole;  // the command line's form (empty: as the excerpts)
};

std::vector<EncodingCase> EncodingCases() {
  using enum TextEncoding;
  std::vector<EncodingCase> cases = {
      {"GB18030: the lines decoded, CR LF and LF",
       kGb18030,
       Gb("第一行\r\n合同编号 A-17\n无关\r又一个合同"),
       "合同",
       {{"2", "合同编号 A-17"}, {"4", "又一个合同"}},
       0,
       {}},
      {"GB18030: bytes that straddle two characters are no hit",
       kGb18030,
       Gb("行文\n"),
       "形",
       {},
       0,
       {}},
      {"GB18030: an ASCII keyword in trail bytes is no hit",
       kGb18030,
       "\x81\x40\n" + Gb("@ 中"),
       "@",
       {{"2", "@ 中"}},
       0,
       {}},
      {"GB18030: 0x1A ends the text before a later hit",
       kGb18030,
       Gb("合同 a\n") + "\x1A" + Gb("合同 b\n"),
       "合同",
       {{"1", "合同 a"}},
       0,
       {}},
      {"GB18030: a byte that is no character shows as U+FFFD",
       kGb18030,
       Gb("合同") + "\xFF\x80" + Gb("号"),
       "合同",
       {{"1", "合同\xEF\xBF\xBD\xEF\xBF\xBD号"}},
       0,
       {}},
      {"GB18030: a four-byte character",
       kGb18030,
       std::string(kGbSmile) + Gb(" 合同\n"),
       "合同",
       {{"1", ShownSmile() + " 合同"}},
       0,
       {}},
      {"Big5: the lines decoded",
       kBig5,
       Big5("甲\n合約編號\n"),
       "合約",
       {{"2", "合約編號"}},
       0,
       {}},
      {"Big5: a trail byte that looks like ASCII is no hit",
       kBig5,
       Big5("一") + "\n",
       "@",
       {},
       0,
       {}},
      {"UTF-16LE: line ends are units, numbers count them",
       kUtf16Le,
       Le("a\r\n合同\rb\n中 合同 x"),
       "合同",
       {{"2", "合同"}, {"4", "中 合同 x"}},
       0,
       {}},
      {"UTF-16LE: a hit at an odd offset is none",
       kUtf16Le,
       std::string("\x00", 1) + Le("ab") + std::string("\x00", 1),
       "ab",
       {},
       0,
       {}},
      {"UTF-16LE: the 0x1A byte of 业 ends nothing",
       kUtf16Le,
       Le("业 合同\n"),
       "合同",
       {{"1", "业 合同"}},
       0,
       {}},
      {"UTF-16LE: the unit 0x001A ends the text",
       kUtf16Le,
       Le("合同\n\x1A合同\n"),
       "合同",
       {{"1", "合同"}},
       0,
       {}},
      {"UTF-16LE: a lone surrogate shows as U+FFFD",
       kUtf16Le,
       Le("合同 ") + std::string("\x00\xD8", 2) + Le("!"),
       "合同",
       {{"1", "合同 \xEF\xBF\xBD!"}},
       0,
       {}},
      {"UTF-16BE: the mark is the character U+FEFF",
       kUtf16Be,
       Be("\xEF\xBB\xBF合同\n"),
       "合同",
       {{"1", "<U+FEFF>合同"}},
       0,
       {{"1", "\xEF\xBB\xBF合同"}}},
      {"auto: UTF-16LE with its mark, which is not shown",
       kAuto,
       "\xFF\xFE" + Le("x\n合同\n"),
       "合同",
       {{"2", "合同"}},
       0,
       {}},
      {"auto: UTF-16BE told by its zeros",
       kAuto,
       Be("some text here\n合同 in BE\n"),
       "合同",
       {{"2", "合同 in BE"}},
       0,
       {}},
      {"auto: GB18030 decoded", kAuto, Gb("第一行\n合同\n"), "合同", {{"2", "合同"}}, 0, {}},
      {"auto: UTF-8 as it is", kAuto, "第一行\n合同\n", "合同", {{"2", "合同"}}, 0, {}},
      {"auto: not UTF-8, the keyword only as UTF-8 bytes: those lines",
       kAuto,
       Gb("第一行") + "\n合同 utf-8\n",
       "合同",
       {{"2", "合同 utf-8"}},
       0,
       {}},
      {"auto: GB18030 lines first where both stand",
       kAuto,
       Gb("合同 gb") + "\n合同 utf-8\n",
       "合同",
       {{"1", "合同 gb"}},
       0,
       {}},
      {"a keyword Big5 cannot store has no lines", kBig5, "合同\n", "合同", {}, 0, {}},
  };
  // The cap, in UTF-16: 25 matching lines, 20 shown, "…还有 5 行".
  EncodingCase cap{
      "UTF-16LE: 20 lines, the rest counted", TextEncoding::kUtf16Le, "", "合同", {}, 5, {}};
  std::string text;
  for (int i = 1; i <= 25; ++i) {
    text += "行 " + std::to_string(i) + " 合同\n无\n";
    const Shown shown{std::to_string(2 * i - 1), "行 " + std::to_string(i) + " 合同"};
    if (i <= 20) cap.excerpts.push_back(shown);
    cap.whole.push_back(shown);
  }
  cap.content = Le(text);
  cases.push_back(cap);
  // A long line across the 64 KiB blocks, cut around its first hit.
  const std::string before = Repeat("文", 40000);
  cases.push_back(
      {"GB18030: a long line cut around its hit, whole for the command line",
       kGb18030,
       Gb(before + "合同" + Repeat("字", 300) + "\n末 合同"),
       "合同",
       {{"1", "…" + Repeat("文", 40) + "合同" + Repeat("字", 158) + "…"}, {"2", "末 合同"}},
       0,
       {{"1", before + "合同" + Repeat("字", 300)}, {"2", "末 合同"}}});
  return cases;
}

TEST(EncodingLinesTest, LinesAreFoundAndShownInTheDecodedText) {
  for (const EncodingCase& c : EncodingCases()) {
    SCOPED_TRACE(c.name);
    const Read excerpts = ReadWith(c.content, c.keyword, c.encoding, {20, true});
    EXPECT_EQ(excerpts.result.system_error, 0);
    EXPECT_EQ(excerpts.lines, c.excerpts);
    EXPECT_EQ(excerpts.result.lines_left, c.lines_left);
    const Read whole = ReadWith(c.content, c.keyword, c.encoding, {0, false});
    EXPECT_EQ(whole.lines, c.whole.empty() ? c.excerpts : c.whole);
  }
}

// A failed read reaches the caller through the decoding, and a stop ends
// the reading at the next block, in every encoding and in `auto` (whose
// first reading decides the file's encoding).
TEST(EncodingLinesTest, AFailedReadAndAStopReachTheDecodedReading) {
  class StopAtRead final : public testing::AlteringFileSystem {
   public:
    StopAtRead(platform::FileSystem& inner, std::atomic<bool>& stop, int at)
        : AlteringFileSystem(inner), stop_(stop), at_(at) {}
    int Read(platform::FileHandle file, char* buffer, std::size_t size,
             std::size_t* bytes_read) override {
      if (++reads == at_) stop_.store(true);
      return ForwardingFileSystem::Read(file, buffer, size, bytes_read);
    }
    int reads = 0;

   private:
    std::atomic<bool>& stop_;
    int at_;
  };
  const std::string text = Repeat("合同 一行\n", 200000);
  const struct {
    TextEncoding encoding;
    std::string bytes;
  } rows[] = {{TextEncoding::kGb18030, Gb(text)},
              {TextEncoding::kUtf16Le, Le(text)},
              {TextEncoding::kAuto, Gb(text)},
              {TextEncoding::kAuto, "\xFF\xFE" + Le(text)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(TextEncodingName(row.encoding)));
    MemoryFileSystem memory;
    memory.AddFolder("/m");
    memory.AddFile("/m", "big", row.bytes);
    memory.AddFile("/m", "bad", row.bytes);
    memory.FailReadOf("/m/bad", EIO);
    ContentOptions content;
    content.encoding = row.encoding;
    auto reader = MakeMatchingLineReader(CompileQuery(QueryOf("合同", content)), content.documents,
                                         {0, false});
    Collected out;
    const MatchingLinesResult failed = reader->Read(memory, "/m/bad", nullptr, out);
    EXPECT_EQ(failed.system_error, EIO);
    EXPECT_TRUE(out.lines.empty());

    std::atomic<bool> stop{false};
    StopAtRead fs(memory, stop, 3);
    const MatchingLinesResult stopped = reader->Read(fs, "/m/big", &stop, out);
    EXPECT_EQ(stopped.outcome, MatchingLinesResult::kStopped);
    EXPECT_GT(out.lines.size(), 0u);
    EXPECT_LT(out.lines.size(), 200000u / 4);
    EXPECT_EQ(memory.OpenHandles(), 0);
  }
}

// The decoder keeps its state across the pieces it is fed: the text is the
// same however the bytes are cut.
TEST(EncodingLinesTest, TheDecodedTextDoesNotDependOnHowTheBytesAreCut) {
  const std::string text = "甲😀 a\r\n业 合同\x1A z";
  const struct {
    TextEncoding encoding;
    std::string bytes;
  } rows[] = {{TextEncoding::kGb18030,
               Gb("甲") + std::string(kGbSmile) + Gb(" a\r\n业 合同\x1A z") + "\x81"},
              {TextEncoding::kUtf16Le, Le(text) + "x"},
              {TextEncoding::kUtf16Be, Be(text)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(TextEncodingName(row.encoding)));
    encodings::TextDecoder whole(row.encoding, false, false);
    std::string expected;
    whole.Feed(row.bytes.data(), row.bytes.size(), true, &expected);
    if (row.encoding != TextEncoding::kGb18030) {
      EXPECT_TRUE(expected.starts_with(text));
    }
    for (std::size_t piece = 1; piece <= 5; ++piece) {
      encodings::TextDecoder decoder(row.encoding, false, false);
      std::string decoded;
      for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
        const std::size_t size = std::min(piece, row.bytes.size() - at);
        decoder.Feed(row.bytes.data() + at, size, false, &decoded);
      }
      decoder.Feed(nullptr, 0, true, &decoded);
      EXPECT_EQ(decoded, expected) << "pieces of " << piece;
    }
  }
}

// Files of every encoding, with the keyword in them as each encoding
// stores it, as bytes that straddle characters, after a 0x1A, at odd
// offsets, or not at all.
std::vector<std::string> MakeEncodingsTree(testing::TempTree& tree) {
  std::vector<std::string> files;
  const auto file = [&](const std::string& name, const std::string& bytes) {
    tree.File(name, bytes);
    files.push_back(tree.Path(name));
  };
  const std::vector<std::string> texts = {
      "第一行\n合同编号 A-17\n", "无关的文字\n", "行文\n", "x\x1A合同\n",
      "needle 合同 業務\n",      "業務 一\n",    "😀合同",  "中文 needle\r\n"};
  int n = 0;
  for (const std::string& text : texts) {
    const auto add = [&](const std::string& bytes) {
      file("f" + std::to_string(n++) + ".txt", bytes);
    };
    add(text);
    if (const std::string gb = Gb(text); !gb.empty()) add(gb);
    add(Le(text));
    add("\xFF\xFE" + Le(text));
    add(Be(text));
    if (const std::string big5 = Big5(text); !big5.empty()) add(big5);
    add(std::string("\x00", 1) + Le(text));  // UTF-16 at an odd offset
  }
  // Big5's two codes for 兀 (A461, C94A), GB18030 bytes that straddle,
  // a file that mixes GB18030 and UTF-8, binary bytes.
  file("dup1.txt", "\xA4\x61\n");
  file("dup2.txt", "\xC9\x4A\n");
  file("straddle.txt", "\xD0\xD0\xCE\xC4 needl\x9C\x79\n");
  file("mixed.txt", Gb("合同") + "\n" + "合同\n");
  file("smile.txt", std::string(kGbSmile) + Gb("合同"));
  file("binary.txt", std::string("\x00\x01\xFF\xFE\x1A\x00\x1A\xD6\xD0", 9));
  return files;
}

// ShowingLines is the files that show at least one matching line.
std::set<std::string> ShowingLines(const std::vector<std::string>& files,
                                   const std::string& keyword, const ContentOptions& content) {
  std::set<std::string> showing;
  auto reader = MakeMatchingLineReader(CompileQuery(QueryOf(keyword, content)), content.documents,
                                       {20, true});
  for (const std::string& file : files) {
    Collected out;
    const MatchingLinesResult result =
        reader->Read(platform::NativeFileSystem(), file, nullptr, out);
    EXPECT_EQ(result.system_error, 0) << file;
    if (!out.lines.empty()) showing.insert(file);
    if (out.lines.empty()) {
      EXPECT_EQ(result.lines_left, 0u) << file;
    }
  }
  return showing;
}

TEST(EncodingLinesTest, TheFilesShowingLinesAreTheFilesListedInEveryMode) {
  testing::TempTree tree;
  const std::vector<std::string> files = MakeEncodingsTree(tree);
  ASSERT_GT(files.size(), 40u);
  for (const TextEncoding mode :
       {TextEncoding::kUtf8, TextEncoding::kAuto, TextEncoding::kGb18030, TextEncoding::kUtf16Le,
        TextEncoding::kUtf16Be, TextEncoding::kBig5}) {
    for (const char* keyword : {"合同", "needle", "形", "y", "業務", "兀", "A-17", "😀"}) {
      SCOPED_TRACE(std::string(keyword) + " in " + std::string(TextEncodingName(mode)));
      ContentOptions content;
      content.encoding = mode;
      const std::set<std::string> listed = testing::ListedFiles(tree.Root(), keyword, content);
      if (std::string_view(keyword) == "合同") {
        EXPECT_FALSE(listed.empty());
      }
      EXPECT_EQ(ShowingLines(files, keyword, content), listed);
    }
  }
}

}  // namespace
}  // namespace kw
