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

KeywordScanner::Verdict KeywordScanner::ScanWindow(const char* window, std::size_t window_size) {
  if (!can_match_) return Verdict::kNoHit;

  // One pass finds whichever comes first: the keyword or a 0x1A byte. The
  // carried tail holds no 0x1A (the text would have ended there), and a hit
  // holds none, so a hit found before the first 0x1A stands on a line.
  switch (matcher_->FindInBlockPart(window, window_size, {!carried_, false}).kind) {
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
  carried_ = carried_ || keep < window_size;
  carry_ = keep;
  return Verdict::kNeedMore;
}

KeywordScanner::Verdict KeywordScanner::Finish() {
  // Only a hit that waited for what follows it (a whole word at the end of
  // the file) is left to decide.
  if (!can_match_ || carry_ == 0 || matcher_->ContextBytes() == 0) return Verdict::kNoHit;
  return matcher_->FindInBlockPart(buffer_.get(), carry_, {!carried_, true}).kind ==
                 BlockStop::kKeyword
             ? Verdict::kFound
             : Verdict::kNoHit;
}

}  // namespace kw
