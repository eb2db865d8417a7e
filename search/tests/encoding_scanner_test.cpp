// The encodings a search reads text in: one sentence saved in every
// encoding against every mode, the decoys that a plain byte search falls
// for (GBK trail bytes, UTF-16 at odd offsets, line ends and 0x1A of each
// encoding, block borders), and what `auto` promises: never fewer files
// than `utf-8`. Every verdict is checked on every block size from one byte
// up and on every vector code, so that a hit, a character or a unit split
// between two reads is met everywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "search/content/content_scanner.h"
#include "search/content/encodings/encoding_scanner.h"
#include "search/content/encodings/text_forms.h"
#include "search/content/keyword_scanner.h"

namespace kw {
namespace {

using namespace std::string_literals;
using platform::ByteScanner;
using Verdict = ContentScanner::Verdict;

constexpr TextEncoding kModes[] = {TextEncoding::kUtf8,    TextEncoding::kAuto,
                                   TextEncoding::kGb18030, TextEncoding::kUtf16Le,
                                   TextEncoding::kUtf16Be, TextEncoding::kBig5};

std::unique_ptr<ContentScanner> ScannerFor(TextEncoding mode, const std::string& keyword,
                                           std::size_t block_size, VectorCode code) {
  const std::shared_ptr<const Matcher> matcher = CompileQuery(Query{keyword, mode}, code);
  switch (mode) {
    case TextEncoding::kUtf8:
      return std::make_unique<KeywordScanner>(matcher, block_size);
    case TextEncoding::kAuto:
      return std::make_unique<encodings::AutoEncodingScanner>(matcher, block_size);
    default:
      return std::make_unique<encodings::NamedEncodingScanner>(matcher, block_size);
  }
}

// Holds runs the scanner over `bytes` as the engines do: full reads of
// FillCapacity(), Finish() after the last kNeedMore.
bool Holds(ContentScanner& scanner, const std::string& bytes) {
  scanner.Reset();
  if (!scanner.CanMatch()) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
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

// Found is the verdict of `mode`; it must be the same on every block size
// and vector code, and for a scanner reused after another file.
bool Found(TextEncoding mode, const std::string& keyword, const std::string& bytes) {
  // Files of a block or more meet every split through sizes that do not
  // divide 64 KiB; one-byte blocks over them would only cost time.
  const std::vector<std::size_t> sizes =
      bytes.size() > 4096 ? std::vector<std::size_t>{3, 1000, 65536}
                          : std::vector<std::size_t>{1, 2, 3, 5, 64, 1000, 65536};
  int found = -1;
  for (const VectorCode code : AvailableVectorCodes()) {
    for (const std::size_t size : sizes) {
      auto scanner = ScannerFor(mode, keyword, size, code);
      Holds(*scanner, "\xD6\xD0" + keyword + "\xFF\xFE\x00\x1A"s);  // some earlier file
      const int verdict = Holds(*scanner, bytes) ? 1 : 0;
      if (found == -1) found = verdict;
      EXPECT_EQ(found, verdict) << "block size " << size << ", " << VectorCodeName(code);
    }
  }
  return found == 1;
}

std::string Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string Be(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

// The same sentence, 中文 search 測試 ("Chinese search test"), as each
// editor saves it (bytes from iconv).
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 search \xE6\xB8\xAC\xE8\xA9\xA6";
const std::string kGb18030 = "\xD6\xD0\xCE\xC4 search \x9C\x79\xD4\x87";
const std::string kBig5 = "\xA4\xA4\xA4\xE5 search \xB4\xFA\xB8\xD5";
const std::string kUtf16Le = Le(u"\u4e2d\u6587 search \u6e2c\u8a66");
const std::string kUtf16Be = Be(u"\u4e2d\u6587 search \u6e2c\u8a66");

TEST(EncodingScannerTest, OneSentenceInEveryEncodingAgainstEveryMode) {
  // Expected: one letter per mode, in the order utf-8, auto, gb18030,
  // utf-16le, utf-16be, big5.
  const struct {
    const char* file;
    std::string bytes;
    const char* chinese;  // keyword 中文
    const char* ascii;    // keyword search
  } rows[] = {
      {"UTF-8", kUtf8, "YYNNNN", "YYYNNY"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + kUtf8, "YYNNNN", "YYYNNY"},
      {"GB18030", kGb18030, "NYYNNN", "YYYNNY"},
      {"UTF-16LE", kUtf16Le, "NYNYNN", "NYNYNN"},
      {"UTF-16LE with a mark", "\xFF\xFE" + kUtf16Le, "NYNYNN", "NYNYNN"},
      {"UTF-16BE", kUtf16Be, "NYNNYN", "NYNNYN"},
      {"UTF-16BE with a mark", "\xFE\xFF" + kUtf16Be, "NYNNYN", "NYNNYN"},
      // Big5 is not UTF-8, so `auto` reads it as GB18030, where 中文 has
      // other bytes.
      {"Big5", kBig5, "NNNNNY", "YYYNNY"},
  };
  for (const auto& row : rows) {
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
      SCOPED_TRACE(std::string(row.file) + " read as " + std::string(TextEncodingName(kModes[m])));
      EXPECT_EQ(row.chinese[m] == 'Y', Found(kModes[m], "中文", row.bytes)) << "中文";
      EXPECT_EQ(row.ascii[m] == 'Y', Found(kModes[m], "search", row.bytes)) << "search";
    }
  }
}

// Decoys: a mode, a keyword, the file's bytes, and whether it is found.
struct Decoy {
  const char* name;
  TextEncoding mode;
  std::string keyword;
  std::string bytes;
  bool found;
};

void ExpectDecoys(const std::vector<Decoy>& decoys) {
  for (const Decoy& decoy : decoys) {
    SCOPED_TRACE(std::string(decoy.name) + " (" + std::string(TextEncodingName(decoy.mode)) +
                 ")");
    EXPECT_EQ(decoy.found, Found(decoy.mode, decoy.keyword, decoy.bytes));
  }
}

TEST(EncodingScannerTest, GbkAndBig5HitsStartOnACharacter) {
  const auto gb = TextEncoding::kGb18030;
  const auto big5 = TextEncoding::kBig5;
  ExpectDecoys({
      // 中文 is D6D0 CEC4; 形 is D0CE, the bytes that straddle them.
      {"straddling bytes", gb, "形", "\xD6\xD0\xCE\xC4", false},
      {"the same character standing alone", gb, "形", "\xD6\xD0\xD0\xCE", true},
      {"after a run of GBK with no ASCII", gb, "形", "\xD6\xD0\xD6\xD0\xD6\xD0\xD0\xCE", true},
      {"shifted by one in a long run", gb, "形", "\xD6" + std::string(299, '\xD0') + "\xCE",
       false},
      {"in step after a long run", gb, "形", "\xD6" + std::string(300, '\xD0') + "\xCE", true},
      // 測 is 9C79: its trail byte is "y".
      {"a trail byte that looks like ASCII", gb, "y", kGb18030, false},
      {"ASCII after the trail byte", gb, "y", kGb18030 + "y", true},
      {"a trail byte that looks like a digit", gb, "0", "\x81\x30\x81\x30", false},
      // U+0080's four-byte form (a system without GB18030's own code page
      // stores no four-byte forms: see text_codec.h).
      {"four-byte character", gb, "\xC2\x80", "ab\x81\x30\x81\x30" "cd",
       CompileQuery(Query{"\xC2\x80", gb})->EncodingStoresKeyword()},
      {"four-byte character's inner bytes", gb, "\xE4\xB8\x84", "\x81\x30\x81\x30\x81\x30",
       false},
      // Bytes that are not GB18030 stand alone and never join a character.
      {"a lone lead byte before the keyword", gb, "中", "\x81\x0A\xD6\xD0", true},
      {"0x80 and 0xFF before it", gb, "中", "\x80\xFF\xD6\xD0", true},
      {"a lead byte cut off by the end", gb, "a", "a\xD6", true},
      // 中 in Big5 is A4A4; 文 A4E5.
      {"Big5 straddling bytes", big5, "中", "\xB4\xA4\xA4\xE5", false},
      {"Big5 after the straddle", big5, "中", "\xB4\xA4\xA4\xE5\xA4\xA4", true},
      {"Big5 after a whole character", big5, "中", "\xB4\xFA\xA4\xA4", true},
      {"Big5 trail byte that looks like ASCII", big5, "@", "\xA4\x40", false},
      {"a character Big5 lacks", big5, "关", "\xC3\xF6", false},
  });
}

TEST(EncodingScannerTest, Utf16HitsStartOnAUnit) {
  ExpectDecoys({
      // 61 00 62 00 ("ab") at offset 1 of the units 6100 6200 0000.
      {"odd offset", TextEncoding::kUtf16Le, "ab", Le(u"\u6100\u6200\u0000"), false},
      {"odd offset, big-endian", TextEncoding::kUtf16Be, "ab", Be(u"\u0061\u0000\u6200"), false},
      {"even offset", TextEncoding::kUtf16Le, "ab", Le(u"xab"), true},
      {"odd offset in auto", TextEncoding::kAuto, "ab", Le(u"\u6100\u6200 ....."), false},
      {"a last odd byte", TextEncoding::kUtf16Le, "a", Le(u"xyz") + "a", false},
      {"a surrogate pair", TextEncoding::kUtf16Le, "😀", Le(u"x\U0001F600y"), true},
      {"the keyword's first unit alone", TextEncoding::kUtf16Le, "😀", Le(u"x\xD83D y"),
       false},
  });
}

TEST(EncodingScannerTest, LineEndsAndTheEndOfTextOfEachEncoding) {
  const auto gb = TextEncoding::kGb18030;
  const auto le = TextEncoding::kUtf16Le;
  const auto be = TextEncoding::kUtf16Be;
  ExpectDecoys({
      {"split by LF, GB18030", gb, "中文", "\xD6\xD0\n\xCE\xC4", false},
      {"split by CR LF, Big5", TextEncoding::kBig5, "中文", "\xA4\xA4\r\n\xA4\xE5", false},
      {"split by CR, UTF-16LE", le, "中文", Le(u"中\r文"), false},
      {"split by LF, UTF-16BE", be, "中文", Be(u"中\n文"), false},
      {"split by LF, auto on UTF-16", TextEncoding::kAuto, "ab", Le(u"xx a\nb yy"), false},
      {"a keyword with a line end", le, "a\nb", Le(u"a\nb"), false},
      {"0x1A before, GB18030", gb, "中文", "x\x1A\xD6\xD0\xCE\xC4", false},
      {"0x1A after, GB18030", gb, "中文", "\xD6\xD0\xCE\xC4\x1Ax", true},
      {"0x1A before, Big5", TextEncoding::kBig5, "中", "\x1A\xA4\xA4", false},
      {"0x1A before, UTF-16LE", le, "中文", Le(u"x\x1A中文"), false},
      {"0x1A after, UTF-16LE", le, "中文", Le(u"中文\x1Ax"), true},
      {"0x1A before, UTF-16BE", be, "中文", Be(u"x\x1A中文"), false},
      {"0x1A after, UTF-16BE", be, "中文", Be(u"中文\x1A"), true},
      // 业 is U+4E1A: its 0x1A byte is half a character, not the end.
      {"a 0x1A byte inside a unit before, LE", le, "中文", Le(u"业中文"), true},
      {"a 0x1A byte inside a unit before, BE", be, "中文", Be(u"a业中文"), true},
      {"a keyword holding a 0x1A byte", le, "业务", Le(u"x业务"), true},
      {"a keyword holding a 0x1A byte, BE", be, "业务", Be(u"x业务"), true},
      {"0x1A bytes at odd offsets, LE", le, "ab", Le(u"\u1A00\u001B") + Le(u"ab"), true},
      {"the end in auto on UTF-16", TextEncoding::kAuto, "ab", Le(u"x \x1A ab"), false},
  });
}

TEST(EncodingScannerTest, CharactersAndHitsAcrossTheBlockBorder) {
  // One file per case whose interesting bytes straddle offset 65536, where
  // the engines' blocks meet (Found also tries every smaller block size).
  const std::size_t border = 64 * 1024;
  auto at_border = [&](std::string filler, std::size_t before, const std::string& tail) {
    std::string bytes;
    while (bytes.size() + filler.size() <= border - before) bytes += filler;
    bytes.append(border - before - bytes.size(), ' ');
    return bytes + tail;
  };
  const std::string gb_run = "\xD6\xD0\xCE\xC4";  // 中文, no ASCII between
  ExpectDecoys({
      {"GB18030 hit across", TextEncoding::kGb18030, "中文", at_border("ab\n", 2, gb_run), true},
      {"GB18030 four-byte character across, then the hit", TextEncoding::kGb18030, "中",
       at_border("x", 2, "\x81\x30\x81\x30\xD6\xD0"), true},
      {"GB18030 straddle after a long run without ASCII", TextEncoding::kGb18030, "形",
       at_border(gb_run, 1, gb_run), false},
      {"UTF-16 unit across, then the hit", TextEncoding::kUtf16Le, "中",
       at_border(Le(u"x"), 1, "\x00"s + Le(u"x中")), true},
      {"UTF-16 hit across at an odd offset", TextEncoding::kUtf16Le, "ab",
       at_border(Le(u"x"), 1, "\x00"s + Le(u"\u6100\u6200")), false},
      {"UTF-16 0x001A at the border, the hit after it", TextEncoding::kUtf16Le, "ab",
       at_border(Le(u"x"), 2, Le(u"\x1A") + Le(u"ab")), false},
      {"UTF-16 0x1A bytes on both sides of the border", TextEncoding::kUtf16Le, "ab",
       at_border(Le(u"x"), 1, "\x1A\x1A\x1B"s + Le(u"ab")), true},
      {"auto: invalid UTF-8 only after the first block", TextEncoding::kAuto, "中",
       at_border("abc ", 2, "\xD6\xD0 \xFF"), true},
      {"auto: GB18030 bytes in text that is UTF-8 to the end", TextEncoding::kAuto, "茅",
       at_border("abc ", 2, "\xC3\xA9"), false},
  });
}

TEST(EncodingScannerTest, AutoDecidesInItsFixedOrderAndNeverListsFewerThanUtf8) {
  const auto a = TextEncoding::kAuto;
  // 茅 is C3A9 in GB18030, the UTF-8 bytes of é.
  ExpectDecoys({
      {"GB18030 bytes in valid UTF-8", a, "茅", "caf\xC3\xA9", false},
      {"GB18030 bytes in text that is not UTF-8", a, "茅", "caf\xC3\xA9 \xD6\xD0", true},
      {"invalid UTF-8 after the 0x1A does not count", a, "茅", "\xC3\xA9\x1A\xFF", false},
      {"an overlong form is not UTF-8", a, "茅", "\xC3\xA9 \xC0\xAF", true},
      {"a sequence cut off at the end is not UTF-8", a, "茅", "\xC3\xA9 \xE4\xB8", true},
      {"a UTF-8 mark: UTF-8, not GB18030", a, "茅", "\xEF\xBB\xBF\xC3\xA9 \xFF", false},
      {"a UTF-16 mark wins over the zeros", a, "ab", "\xFE\xFF" + Be(u"ab"), true},
      // Binary files: the UTF-8 search's hit still counts.
      {"UTF-8 bytes in a binary file", a, "中文",
       std::string(64, '\0') + "\xFF\x01\xE4\xB8\xAD\xE6\x96\x87\xFE" + std::string(64, '\0'),
       true},
      {"UTF-8 bytes in a file taken for UTF-16", a, "中文",
       Le(u"aaaaaaaaaaaaaaaaaaaaaaaaa") + "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"UTF-8 bytes in a GB18030 file", a, "中文", kGb18030 + " \xE4\xB8\xAD\xE6\x96\x87", true},
      {"UTF-16 without a mark, mostly Chinese", a, "ab",
       Le(u"中文中文中 ab\r\n"), true},
      {"UTF-16BE without a mark", a, "文", Be(u"x = 文;"), true},
      {"an empty keyword", a, "", "abc", false},
      {"a keyword that is not UTF-8", a, "\xD6\xD0", "\xD6\xD0", true},
  });
}

TEST(EncodingScannerTest, SniffFileStartTellsMarksAndZeros) {
  using encodings::FileStart;
  const struct {
    const char* name;
    std::string bytes;
    FileStart expected;
  } rows[] = {
      {"UTF-8 mark", "\xEF\xBB\xBFx", FileStart::kUtf8Mark},
      {"UTF-16LE mark", "\xFF\xFE", FileStart::kUtf16LeMark},
      {"UTF-16BE mark", "\xFE\xFF", FileStart::kUtf16BeMark},
      {"ASCII in UTF-16LE", Le(u"int main()"), FileStart::kUtf16LeZeros},
      {"ASCII in UTF-16BE", Be(u"int main()"), FileStart::kUtf16BeZeros},
      {"one unit", Le(u"a"), FileStart::kUtf16LeZeros},
      {"Chinese with a few ASCII units", Le(u"中文中文中 a"), FileStart::kUtf16LeZeros},
      {"Chinese alone has no zeros", Le(u"中文中文"), FileStart::kUnmarked},
      {"text", "plain text", FileStart::kUnmarked},
      {"binary with zeros everywhere", std::string(100, '\0'), FileStart::kUnmarked},
      {"an empty file", "", FileStart::kUnmarked},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, encodings::SniffFileStart(row.bytes.data(), row.bytes.size()));
  }
}

TEST(EncodingScannerTest, AKeywordAnEncodingCannotHoldIsFoundNowhereThere) {
  const auto stores = [](const char* keyword, TextEncoding encoding) {
    return CompileQuery(Query{keyword, encoding})->EncodingStoresKeyword();
  };
  EXPECT_FALSE(stores("关键词", TextEncoding::kBig5));
  EXPECT_TRUE(stores("中文", TextEncoding::kBig5));
  EXPECT_TRUE(stores("关键词", TextEncoding::kGb18030));
  EXPECT_TRUE(stores("\xFF", TextEncoding::kUtf8));
  EXPECT_FALSE(stores("\xFF", TextEncoding::kUtf16Le));
  const auto can_match = [](const char* keyword, TextEncoding encoding) {
    return MakeContentScanner(CompileQuery(Query{keyword, encoding}), false)->CanMatch();
  };
  EXPECT_FALSE(can_match("关键词", TextEncoding::kBig5));
  EXPECT_TRUE(can_match("关键词", TextEncoding::kAuto));
}

}  // namespace
}  // namespace kw
