// Differential fuzz target: the block scanner against the plain line model.
//
// Input layout: a flags byte, a keyword length, a block size, a seed for the
// sizes of the reads, the keyword, then the text. With the "small alphabet"
// flag every byte of keyword and text is drawn from a, b, CR, LF, 0x1A and
// NUL, so hits, line ends and end-of-text marks meet often. The text is
// split in two and both halves go through one scanner, Reset between them,
// as the search reuses one scanner for every file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/line_rules_model.h"
#include "search/content/keyword_scanner.h"
#include "search/query/block_search.h"

namespace {

using kw::KeywordScanner;
using kw::fuzz::FuzzInput;

std::string Alphabetised(std::string bytes) {
  static constexpr char kAlphabet[] = {'a', 'b', '\r', '\n', '\x1A', '\0'};
  for (char& c : bytes) c = kAlphabet[static_cast<unsigned char>(c) % sizeof kAlphabet];
  return bytes;
}

std::size_t BlockSizeFrom(std::uint8_t selector) {
  if (selector < 200) return selector + 1u;  // tiny blocks: every boundary case
  if (selector < 250) return 256u * (selector - 199u);
  return KeywordScanner::kDefaultBlockSize;
}

// Reads are as short as the system may make them: a small generator picks
// each read's size between 1 and the capacity offered.
class ReadSizes {
 public:
  explicit ReadSizes(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::size_t Next(std::size_t capacity) {
    state_ = state_ * 1103515245u + 12345u;
    const std::uint32_t r = state_ >> 8;
    if (r % 4 == 0) return capacity;  // often a full block
    return 1 + r % capacity;
  }

 private:
  std::uint32_t state_;
};

bool ScannerHoldsKeyword(KeywordScanner& scanner, std::string_view text, ReadSizes& sizes) {
  scanner.Reset();
  std::size_t offset = 0;
  while (scanner.CanMatch()) {
    const std::size_t count = std::min(sizes.Next(scanner.FillCapacity()), text.size() - offset);
    if (count == 0) return false;  // end of file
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::size_t keyword_length = input.Byte() % 12;
  const std::size_t block_size = BlockSizeFrom(input.Byte());
  ReadSizes sizes(input.Byte());
  std::string keyword = input.Bytes(keyword_length);
  std::string text = input.Rest();
  if (flags & 1) {
    keyword = Alphabetised(std::move(keyword));
    text = Alphabetised(std::move(text));
  }
  const std::size_t split = text.empty() ? 0 : (flags >> 1) % (text.size() + 1);
  const std::string first(text, 0, split);
  const std::string second(text, split);

  // Every block search the processor offers (plain C++, SSE2, AVX2) sees
  // the same reads and must give the model's verdict.
  static const std::vector<kw::VectorCode> codes = kw::AvailableVectorCodes();
  for (const kw::VectorCode code : codes) {
    KeywordScanner scanner(kw::CompileQuery(kw::Query{std::string(keyword)}, code), block_size);
    ReadSizes code_sizes = sizes;
    for (const std::string* part : {&first, &second}) {
      const bool expected = kw::fuzz::ModelHoldsKeyword(*part, keyword);
      const bool actual = ScannerHoldsKeyword(scanner, *part, code_sizes);
      if (expected != actual) {
        kw::fuzz::Mismatch(expected ? "scanner missed the keyword" : "scanner found a false hit",
                           {{"keyword", keyword},
                            {"text", *part},
                            {"block size", std::to_string(block_size)},
                            {"vector code", kw::VectorCodeName(code)}});
      }
    }
  }
  return 0;
}
