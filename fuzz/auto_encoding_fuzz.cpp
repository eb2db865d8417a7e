// Differential fuzz target: the automatic encoding scanner against the
// plain model of `auto` (encoding_model.h): decode the file, search the
// text.
//
// Input layout: a keyword length, a block size, a seed for the sizes of
// the reads, the keyword's pieces, then the file's pieces. Each byte picks
// one piece from a small alphabet (below) in which the decoys meet often:
// ASCII and line ends, the characters 中 文 形 茅 and U+0080 in UTF-8,
// GB18030 and UTF-16, their lead and trail bytes alone, byte-order marks,
// NUL and 0x1A. Then as many of the input's bytes again are taken as raw
// bytes, so that anything can come. The file is scanned twice through one
// scanner, Reset between, as the search reuses one scanner.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/encoding_model.h"
#include "fuzz/fuzz_input.h"
#include "search/content/encodings/encoding_scanner.h"
#include "search/query/block_search.h"

namespace {

using kw::encodings::AutoEncodingScanner;
using kw::fuzz::FuzzInput;
using Verdict = kw::platform::ByteScanner::Verdict;
using namespace std::string_view_literals;

constexpr std::array<std::string_view, 32> kFilePieces = {
    "a"sv, "b"sv, "\r"sv, "\n"sv, "\x1A"sv, "\0"sv, " "sv, "0"sv,
    "\xE4\xB8\xAD"sv,                  // 中 UTF-8
    "\xE6\x96\x87"sv,                  // 文 UTF-8
    "\xD6\xD0"sv, "\xCE\xC4"sv,        // 中 文 GB18030
    "\xD0\xCE"sv, "\xC3\xA9"sv,        // 形 茅 GB18030 (茅 is é in UTF-8)
    "\xD6"sv, "\xD0"sv, "\xCE"sv, "\x81"sv, "\x30"sv,
    "\x81\x30\x81\x30"sv,              // U+0080 GB18030
    "\xC2\x80"sv,                      // U+0080 UTF-8
    "\xFF"sv, "\xFE"sv, "\xEF\xBB\xBF"sv,
    "a\0"sv, "\0a"sv, "\x2D\x4E"sv, "\x4E\x2D"sv,  // UTF-16 a and 中
    "\x1A\0"sv, "\0\x1A"sv, "\r\0"sv, "\0\n"sv,
};

constexpr std::array<std::string_view, 8> kKeywordPieces = {
    "a"sv, "b"sv, "0"sv, "\xE4\xB8\xAD"sv, "\xE6\x96\x87"sv, "\xE5\xBD\xA2"sv /* 形 */,
    "\xE8\x8C\x85"sv /* 茅 */, "\xC2\x80"sv,
};

std::size_t BlockSizeFrom(std::uint8_t selector) {
  if (selector < 200) return selector % 16 + 1u;  // tiny blocks: every border
  if (selector < 250) return 64u * (selector - 199u);
  return 64 * 1024;
}

class ReadSizes {
 public:
  explicit ReadSizes(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::size_t Next(std::size_t capacity) {
    state_ = state_ * 1103515245u + 12345u;
    const std::uint32_t r = state_ >> 8;
    if (r % 4 == 0) return capacity;
    return 1 + r % capacity;
  }

 private:
  std::uint32_t state_;
};

bool ScannerHolds(AutoEncodingScanner& scanner, std::string_view file, ReadSizes& sizes) {
  scanner.Reset();
  if (!scanner.CanMatch()) return false;
  std::size_t offset = 0;
  while (offset < file.size()) {
    const std::size_t count = std::min(sizes.Next(scanner.FillCapacity()), file.size() - offset);
    std::memcpy(scanner.FillArea(), file.data() + offset, count);
    offset += count;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::size_t keyword_pieces = input.Byte() % 4;
  const std::size_t block_size = BlockSizeFrom(input.Byte());
  ReadSizes sizes(input.Byte());
  std::string keyword;
  for (std::size_t i = 0; i < keyword_pieces; ++i) {
    keyword += kKeywordPieces[input.Byte() % kKeywordPieces.size()];
  }
  const std::string rest = input.Rest();
  std::string file;
  for (const char c : rest) file += kFilePieces[static_cast<unsigned char>(c) % kFilePieces.size()];
  // Half the time the raw bytes follow: anything at all.
  if (!rest.empty() && (static_cast<unsigned char>(rest[0]) & 0x80) != 0) file += rest;

  const bool expected = kw::fuzz::ModelAutoHoldsKeyword(file, keyword);
  static const std::vector<kw::VectorCode> codes = kw::AvailableVectorCodes();
  for (const kw::VectorCode code : codes) {
    AutoEncodingScanner scanner(
        kw::CompileQuery(kw::Query{std::string(keyword), kw::TextEncoding::kAuto}, code),
        block_size);
    ReadSizes code_sizes = sizes;
    for (int pass = 0; pass < 2; ++pass) {
      const bool actual = ScannerHolds(scanner, file, code_sizes);
      if (expected != actual) {
        kw::fuzz::Mismatch(expected ? "auto missed the keyword" : "auto found a false hit",
                           {{"keyword", keyword},
                            {"file", file},
                            {"block size", std::to_string(block_size)},
                            {"vector code", kw::VectorCodeName(code)}});
      }
    }
  }
  return 0;
}
