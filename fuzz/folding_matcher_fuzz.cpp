// Differential fuzz target: the folding matcher against the plain model
// (fold the text, fold the keyword, find; folding_model.h).
//
// Input layout: a flags byte (case, width, Chinese forms, whole words, and
// a "small alphabet"), a keyword length, a block size, a seed for the
// sizes of the reads, the keyword, then the text. With the small alphabet
// each byte of keyword and text stands for one of a few characters that
// the foldings relate or keep apart (cases, full-width forms, 发/發/髮,
// σ/ς/Σ, the Turkish i's, "_", digits, line ends, 0x1A), so that folded
// hits and their sides meet often. The verdict of the block scanner (every
// vector code, reads of random sizes), the search of each line, and the
// line fed in pieces must all say what the model says.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "fuzz/folding_model.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/line_rules_model.h"
#include "search/content/keyword_scanner.h"
#include "search/query/block_search.h"
#include "search/query/folding/folding_matcher.h"
#include "search/query/matcher.h"

namespace {

using kw::KeywordScanner;
using kw::fuzz::FuzzInput;

std::string Alphabetised(std::string_view bytes) {
  static constexpr const char* kAlphabet[] = {
      "a", "A", "ａ", "Ａ", "发", "發", "髮", " ", "　", "_", "1", "σ", "ς", "Σ", "\n",
      "\r", "\x1A", "é", "É", "\u212A", "k", "ı", "İ", "i", "I", "台", "臺", "中", ",", "，"};
  std::string out;
  for (char c : bytes) {
    out += kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet / sizeof kAlphabet[0])];
  }
  return out;
}

std::size_t BlockSizeFrom(std::uint8_t selector) {
  if (selector < 200) return selector + 1u;
  if (selector < 250) return 256u * (selector - 199u);
  return KeywordScanner::kDefaultBlockSize;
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

bool ScannerHolds(KeywordScanner& scanner, std::string_view text, ReadSizes& sizes) {
  scanner.Reset();
  std::size_t offset = 0;
  while (scanner.CanMatch()) {
    const std::size_t count = std::min(sizes.Next(scanner.FillCapacity()), text.size() - offset);
    if (count == 0) return scanner.Finish() == KeywordScanner::Verdict::kFound;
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

// PiecesHold feeds each line to a LineHitFinder in pieces of random sizes.
bool PiecesHold(const kw::Matcher& matcher, std::string_view text, ReadSizes& sizes) {
  kw::LineHitFinder finder(matcher);
  bool found = false;
  for (const std::string& line : kw::fuzz::ModelLines(text)) {
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t count = std::min(sizes.Next(7), line.size() - at);
      if (finder.Feed(std::string_view(line).substr(at, count)) != kw::LineHitFinder::npos) {
        found = true;
      }
      at += count;
    }
    if (finder.EndLine() != kw::LineHitFinder::npos) found = true;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::size_t keyword_length = input.Byte() % 10;
  const std::size_t block_size = BlockSizeFrom(input.Byte());
  ReadSizes sizes(input.Byte());
  std::string keyword = input.Bytes(keyword_length);
  std::string text = input.Rest();
  if (flags & 16) {
    keyword = Alphabetised(keyword);
    text = Alphabetised(text);
  }
  // The model folds characters: the keyword is one's text.
  char32_t c;
  for (std::string_view rest = keyword; !rest.empty();) {
    const std::size_t length = kw::DecodeUtf8(rest, &c);
    if (length == 0) return 0;
    rest.remove_prefix(length);
  }
  kw::Query query;
  query.keyword = keyword;
  query.ignore_case = (flags & 1) != 0;
  query.fold_width = (flags & 2) != 0;
  query.fold_chinese = (flags & 4) != 0;
  query.whole_words = (flags & 8) != 0;
  if (!kw::Folds(query)) query.ignore_case = true;  // the folding matcher, always
  const kw::folding::Folding folding{query.ignore_case, query.fold_width, query.fold_chinese};
  const bool expected = kw::fuzz::ModelFoldedHolds(text, keyword, folding, query.whole_words);
  const auto report = [&](const char* what, const char* code) {
    kw::fuzz::Mismatch(what, {{"keyword", keyword},
                              {"text", text},
                              {"flags", std::to_string(flags)},
                              {"block size", std::to_string(block_size)},
                              {"vector code", code}});
  };

  static const std::vector<kw::VectorCode> codes = kw::AvailableVectorCodes();
  for (const kw::VectorCode code : codes) {
    const auto matcher = kw::CompileQuery(query, code);
    KeywordScanner scanner(matcher, block_size);
    ReadSizes code_sizes = sizes;
    if (ScannerHolds(scanner, text, code_sizes) != expected) {
      report(expected ? "scanner missed the keyword" : "scanner found a false hit",
             kw::VectorCodeName(code));
    }
    for (const std::string& line : kw::fuzz::ModelLines(text)) {
      const bool line_holds = matcher->FindInLine(line) != std::string::npos;
      if (line_holds != kw::fuzz::ModelFoldedLineHolds(line, keyword, folding, query.whole_words)) {
        report("the line's search differs", kw::VectorCodeName(code));
      }
    }
    ReadSizes piece_sizes = sizes;
    if (PiecesHold(*matcher, text, piece_sizes) != expected) {
      report("the line fed in pieces differs", kw::VectorCodeName(code));
    }
  }
  return 0;
}
