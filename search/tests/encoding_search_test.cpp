// Searches of a tree that mixes encodings must say, on every engine and
// number of jobs, exactly what one plain job says in that mode; and `auto`
// lists every file that `utf-8` lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "platform/forwarding_file_system.h"
#include "search/search.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::TempTree;

// PlainScanning passes everything on, but scans the plain way.
class PlainScanning final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
};

std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// A tree of 120 files: lines of filler in UTF-8, GB18030, UTF-16LE/BE (with
// and without a mark) and Big5, some holding 中文 or "needle" early, late,
// across the 64 KiB border, after a 0x1A, or as bytes that straddle
// characters.
void MakeMixedTree(TempTree& tree) {
  std::uint64_t state = 11;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  const char* folders[] = {"", "a/", "a/b/", "c/", "c/d/e/"};
  for (int i = 0; i < 120; ++i) {
    const int kind = static_cast<int>(next() % 7);
    const bool large = i % 17 == 0;
    const std::size_t lines = large ? 3000 : 5 + next() % 80;
    std::u16string text;
    for (std::size_t l = 0; l < lines; ++l) text += u"一行文字 some text 业务\r\n";
    const std::size_t at = (next() % lines) * 19;
    switch (next() % 5) {
      case 0: text.insert(at, u"中文"); break;
      case 1: text.insert(at, u"needle"); break;
      case 2: text.insert(at, u"\x1A 中文 needle"); break;
      case 3: text.insert(at, u"中"); break;
      default: break;
    }
    std::string bytes;
    switch (kind) {
      case 0: {  // UTF-8
        for (char16_t c : text) {
          if (c < 0x80) {
            bytes += static_cast<char>(c);
          } else {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
          }
        }
        break;
      }
      case 1:
      case 2:
        bytes = Utf16(text, kind == 2);
        if (next() % 2 == 0) bytes.insert(0, kind == 2 ? "\xFE\xFF" : "\xFF\xFE");
        break;
      default: {  // GB18030 (and Big5 for 中): the few characters used here
        for (char16_t c : text) {
          switch (c) {
            case u'一': bytes += kind == 6 ? "\xA4\x40" : "\xD2\xBB"; break;
            case u'行': bytes += kind == 6 ? "\xA6\xE6" : "\xD0\xD0"; break;
            case u'文': bytes += kind == 6 ? "\xA4\xE5" : "\xCE\xC4"; break;
            case u'字': bytes += kind == 6 ? "\xA6\x72" : "\xD7\xD6"; break;
            case u'业': bytes += kind == 6 ? "\xB7\x7E" : "\xD2\xB5"; break;
            case u'务': bytes += kind == 6 ? "\xB0\xC8" : "\xCE\xF1"; break;
            case u'中': bytes += kind == 6 ? "\xA4\xA4" : "\xD6\xD0"; break;
            default: bytes += static_cast<char>(c);
          }
        }
        // Bytes that straddle: 形 (D0CE) stands between 行 and 文.
        if (kind == 5) bytes += "\xD0\xD0\xCE\xC4 needl\x9C\x79";
        break;
      }
    }
    tree.File(std::string(folders[next() % 5]) + "f" + std::to_string(i) + ".txt", bytes);
  }
}

std::string Search(platform::FileSystem& fs, const std::string& root, const std::string& keyword,
                   TextEncoding encoding, int jobs) {
  LineList log;
  FixedMask mask("*.txt");
  SearchOptions options;
  options.jobs = jobs;
  options.content.encoding = encoding;
  SearchFolder(fs, mask, log, root, keyword, options);
  return log.Text();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(EncodingSearchTest, EveryEngineAndNumberOfJobsSaysWhatOnePlainJobSays) {
  TempTree tree;
  MakeMixedTree(tree);
  const TextEncoding modes[] = {TextEncoding::kUtf8,    TextEncoding::kAuto,
                                TextEncoding::kGb18030, TextEncoding::kUtf16Le,
                                TextEncoding::kUtf16Be, TextEncoding::kBig5};
  for (const char* keyword : {"中文", "needle", "形", "y"}) {
    std::vector<std::string> utf8_listed;
    for (const TextEncoding mode : modes) {
      SCOPED_TRACE(std::string(keyword) + " in " + std::string(TextEncodingName(mode)));
      PlainScanning plain(platform::NativeFileSystem());
      const std::string expected = Search(plain, tree.Root(), keyword, mode, 1);
      for (const int jobs : {1, 2, 4}) {
        EXPECT_EQ(expected, Search(plain, tree.Root(), keyword, mode, jobs)) << "plain, " << jobs;
        EXPECT_EQ(expected, Search(platform::NativeFileSystem(), tree.Root(), keyword, mode, jobs))
            << "native engine, " << jobs;
      }
      const std::vector<std::string> listed = Lines(expected);
      if (mode == TextEncoding::kUtf8) utf8_listed = listed;
      if (mode == TextEncoding::kAuto) {
        EXPECT_TRUE(std::includes(listed.begin(), listed.end(), utf8_listed.begin(),
                                  utf8_listed.end()));
        // 形 and y stand only where they straddle GB18030 characters.
        const std::string k = keyword;
        if (k == "中文" || k == "needle") {
          EXPECT_GT(listed.size(), utf8_listed.size());
        } else {
          EXPECT_EQ(listed, utf8_listed);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kw
