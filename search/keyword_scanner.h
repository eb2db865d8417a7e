// keyword_scanner.h: decides, block by block, whether a stream of bytes
// holds the keyword on one of its lines.
//
// The text's rules: LF, CR and CR LF end lines; the first 0x1A byte ends
// the text, and nothing after it counts; the keyword is compared byte for
// byte. A keyword cannot span a line end, so one that holds CR, LF or 0x1A
// is never found, and neither is the empty keyword. Every other occurrence
// of the keyword's bytes lies within one line, which lets the scanner look
// for the keyword in a whole block at once and check only that no 0x1A
// comes before the hit; it never needs to find the line ends. Memory stays
// at one block plus the keyword's length, however long the lines are. The
// search of a block is vector code chosen for the processor at run time
// (see block_search.h), and no byte after a hit is looked at for 0x1A.
//
// The caller reads into FillArea() and hands the byte count to Consume():
//
//   KeywordScanner scanner(keyword);
//   scanner.Reset();
//   while (scanner.CanMatch()) {
//     n = read(fd, scanner.FillArea(), scanner.FillCapacity());
//     if (n == 0) break;                        // end of file: no hit
//     switch (scanner.Consume(n)) { ... }
//   }
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/batch_scan.h"
#include "search/block_search.h"

namespace kw {

class KeywordScanner final : public platform::ContentScanner {
 public:
  // Every file in flight has a scanner, and the kernel copies each block
  // into it (platform::kBlockBytes).
  static constexpr std::size_t kDefaultBlockSize = platform::kBlockBytes;

  // kFound: the keyword stands on a line of the text; kNoHit: no hit can
  // follow (a 0x1A byte ended the text first, or the keyword is one that no
  // text holds); kNeedMore: no verdict yet, read the next block.
  using Verdict = platform::ContentScanner::Verdict;

  explicit KeywordScanner(std::string_view keyword, std::size_t block_size = kDefaultBlockSize);
  // This form chooses the block search's vector code, for tests and benchmarks.
  KeywordScanner(std::string_view keyword, std::size_t block_size, VectorCode code);

  // CanMatch is false for a keyword that no text can hold; such a scanner
  // need not be fed at all (Consume answers kNoHit).
  bool CanMatch() const override { return can_match_; }

  // Reset forgets the previous stream.
  void Reset() override { carry_ = 0; }

  char* FillArea() override { return buffer_.get() + carry_; }
  std::size_t FillCapacity() const override { return block_size_; }

  // Consume scans the `count` bytes just written at FillArea().
  Verdict Consume(std::size_t count) override;

 private:
  std::string keyword_;
  std::size_t block_size_;
  bool can_match_;
  BlockSearcher searcher_;
  // The carried-over tail, then one block; left uninitialised, so that a
  // scanner that is fed only short files touches only what they need.
  std::unique_ptr<char[]> buffer_;
  std::size_t carry_ = 0;     // bytes of the previous block kept in front
};

}  // namespace kw
