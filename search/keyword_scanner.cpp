#include "search/keyword_scanner.h"

#include <algorithm>
#include <cstring>

namespace kw {

namespace {

constexpr char kEndOfText = 0x1A;

bool HoldsTextBreak(std::string_view keyword) {
  return keyword.find_first_of(std::string_view("\r\n\x1A", 3)) != std::string_view::npos;
}

}  // namespace

std::size_t FindBytes(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle);
}

KeywordScanner::KeywordScanner(std::string_view keyword, std::size_t block_size)
    : keyword_(keyword),
      block_size_(std::max<std::size_t>(block_size, 1)),
      can_match_(!keyword.empty() && !HoldsTextBreak(keyword)) {
  const std::size_t tail = keyword_.empty() ? 0 : keyword_.size() - 1;
  buffer_.resize(tail + block_size_);
}

KeywordScanner::Verdict KeywordScanner::Consume(std::size_t count) {
  if (!can_match_) return Verdict::kNoHit;
  const char* window = buffer_.data();
  const std::size_t window_size = carry_ + count;
  const char* fresh = window + carry_;

  // The carried tail holds no 0x1A (the text would have ended), and a hit
  // holds none either, so only the fresh bytes before the hit need a look.
  const std::size_t hit = FindBytes(std::string_view(window, window_size), keyword_);
  const std::size_t end_search =
      hit == std::string_view::npos ? count : (hit > carry_ ? hit - carry_ : 0);
  if (std::memchr(fresh, kEndOfText, end_search) != nullptr) return Verdict::kNoHit;
  if (hit != std::string_view::npos) return Verdict::kFound;

  // Keep the last keyword-length-minus-one bytes: a hit may straddle blocks.
  const std::size_t keep = std::min(window_size, keyword_.size() - 1);
  std::memmove(buffer_.data(), window + window_size - keep, keep);
  carry_ = keep;
  return Verdict::kNeedMore;
}

}  // namespace kw
