#include "search/content/keyword_scanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kw {

KeywordScanner::KeywordScanner(std::shared_ptr<const Matcher> matcher, std::size_t block_size)
    : matcher_(std::move(matcher)),
      block_size_(std::max<std::size_t>(block_size, 1)),
      can_match_(matcher_->CanMatch()),
      tail_(can_match_ ? matcher_->MostHitBytes() - 1 : 0) {
  buffer_.reset(new char[tail_ + block_size_]);
}

KeywordScanner::Verdict KeywordScanner::Consume(std::size_t count) {
  if (!can_match_) return Verdict::kNoHit;
  const char* window = buffer_.get();
  const std::size_t window_size = carry_ + count;

  // One pass finds whichever comes first: the keyword or a 0x1A byte. The
  // carried tail holds no 0x1A (the text would have ended there), and a hit
  // holds none, so a hit found before the first 0x1A stands on a line.
  switch (matcher_->FindInBlock(window, window_size).kind) {
    case BlockStop::kKeyword:
      return Verdict::kFound;
    case BlockStop::kEndOfText:
      return Verdict::kNoHit;
    case BlockStop::kNothing:
      break;
  }

  // Keep the last bytes a hit may straddle blocks with.
  const std::size_t keep = std::min(window_size, tail_);
  std::memmove(buffer_.get(), window + window_size - keep, keep);
  carry_ = keep;
  return Verdict::kNeedMore;
}

}  // namespace kw
