#include "search/keyword_scanner.h"

#include <algorithm>
#include <cstring>

namespace kw {

namespace {

bool HoldsTextBreak(std::string_view keyword) {
  return keyword.find_first_of(std::string_view("\r\n\x1A", 3)) != std::string_view::npos;
}

}  // namespace

KeywordScanner::KeywordScanner(std::string_view keyword, std::size_t block_size)
    : KeywordScanner(keyword, block_size, BestVectorCode()) {}

KeywordScanner::KeywordScanner(std::string_view keyword, std::size_t block_size, VectorCode code)
    : keyword_(keyword),
      block_size_(std::max<std::size_t>(block_size, 1)),
      can_match_(!keyword.empty() && !HoldsTextBreak(keyword)),
      // A keyword that cannot match is never searched for; the searcher
      // still needs a keyword of one byte or more.
      searcher_(can_match_ ? keyword : std::string_view("x"), code) {
  const std::size_t tail = keyword_.empty() ? 0 : keyword_.size() - 1;
  buffer_.reset(new char[tail + block_size_]);
}

KeywordScanner::Verdict KeywordScanner::Consume(std::size_t count) {
  if (!can_match_) return Verdict::kNoHit;
  const char* window = buffer_.get();
  const std::size_t window_size = carry_ + count;

  // One pass finds whichever comes first: the keyword or a 0x1A byte. The
  // carried tail holds no 0x1A (the text would have ended there), and a hit
  // holds none, so a hit found before the first 0x1A stands on a line.
  switch (searcher_.Find(window, window_size).kind) {
    case BlockStop::kKeyword:
      return Verdict::kFound;
    case BlockStop::kEndOfText:
      return Verdict::kNoHit;
    case BlockStop::kNothing:
      break;
  }

  // Keep the last keyword-length-minus-one bytes: a hit may straddle blocks.
  const std::size_t keep = std::min(window_size, keyword_.size() - 1);
  std::memmove(buffer_.get(), window + window_size - keep, keep);
  carry_ = keep;
  return Verdict::kNeedMore;
}

}  // namespace kw
