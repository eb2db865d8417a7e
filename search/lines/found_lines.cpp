/*
 * Records a file's line calls as one byte string and makes them again later from those bytes. Each
 * recording call first passes through Reserve, which checks the per-file bound and takes bytes
 * from the shared count, and only then appends a kind byte and its arguments. Replay walks the
 * same layout, so the fields must be read in the order they were written. Clear gives back what
 * was taken.
 */
#include "search/lines/found_lines.h"

#include <algorithm>
#include <cstring>

namespace kw {

bool PendingLineBytes::Take(std::size_t bytes) {
  std::size_t held = held_.load(std::memory_order_relaxed);
  do {
    // The subtraction cannot wrap, as held + bytes could for a huge request. When another thread
    // changes the count first, the exchange loads the new value into held and the bound is checked
    // again.
    if (bytes > most_ - std::min(held, most_)) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

// Throws before anything is appended, so a refused call leaves no partial record behind. Without a
// shared count just the per-file bound applies.
void RecordedLines::Reserve(std::size_t bytes) {
  const std::size_t wanted = records_.size() + bytes;
  if (wanted > kMostRecordedBytes) throw RecordingFull();
  if (pending_ == nullptr || wanted <= taken_) return;
  const std::size_t more = wanted - taken_;
  // The pieces grow with what the file has taken: a file of a few lines
  // takes little of the bound (many files found ahead of a slow sink then
  // keep theirs), one of many lines seldom comes back for more.
  const std::size_t piece = std::max(more, std::clamp(taken_, kFirstTaken, kTakenAtOnce));
  // A first call needing 26 bytes asks for 1024; if the shared bound has no room for that, the
  // exact 26 are tried before giving up.
  if (pending_->Take(piece)) {
    taken_ += piece;
  } else if (pending_->Take(more)) {
    taken_ += more;
  } else {
    throw RecordingFull();
  }
}

void RecordedLines::PutNumber(std::uint64_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  records_.append(bytes, sizeof value);
}

void RecordedLines::PutText(std::string_view text) {
  PutNumber(text.size());
  records_.append(text);
}

void RecordedLines::BeginLine(const LinePlace& place) {
  Reserve(2 + 3 * sizeof(std::uint64_t) + place.name.size() + place.members.size());
  records_.push_back(static_cast<char>(Kind::kBeginLine));
  records_.push_back(static_cast<char>(place.kind));
  PutNumber(place.number);
  PutText(place.name);
  PutText(place.members);
}

void RecordedLines::LineText(std::string_view piece) {
  Reserve(1 + sizeof(std::uint64_t) + piece.size());
  records_.push_back(static_cast<char>(Kind::kLineText));
  PutText(piece);
}

void RecordedLines::LineHits(std::span<const HitSpan> hits) {
  Reserve(1 + (1 + 2 * hits.size()) * sizeof(std::uint64_t));
  records_.push_back(static_cast<char>(Kind::kLineHits));
  PutNumber(hits.size());
  for (const HitSpan& hit : hits) {
    PutNumber(hit.begin);
    PutNumber(hit.end);
  }
}

void RecordedLines::EndLine() {
  Reserve(1);
  records_.push_back(static_cast<char>(Kind::kEndLine));
}

void RecordedLines::Replay(MatchingLineOutput& out) const {
  const char* at = records_.data();
  const char* const end = at + records_.size();
  // Copied with memcpy because numbers follow kind bytes and text, and so may stand unaligned.
  const auto number = [&at] {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
  };
  const auto text = [&at, &number] {
    const std::uint64_t size = number();
    const std::string_view value(at, static_cast<std::size_t>(size));
    at += size;
    return value;
  };
  while (at < end) {
    switch (static_cast<Kind>(*at++)) {
      case Kind::kBeginLine: {
        replayed_place_.kind = static_cast<PlaceKind>(*at++);
        replayed_place_.number = number();
        replayed_place_.name.assign(text());
        replayed_place_.members.assign(text());
        out.BeginLine(replayed_place_);
        break;
      }
      case Kind::kLineText:
        // The view points into records_, so out must not clear or extend this recording during the
        // call.
        out.LineText(text());
        break;
      case Kind::kLineHits: {
        replayed_hits_.resize(static_cast<std::size_t>(number()));
        for (HitSpan& hit : replayed_hits_) {
          hit.begin = static_cast<std::size_t>(number());
          hit.end = static_cast<std::size_t>(number());
        }
        out.LineHits(replayed_hits_);
        break;
      }
      case Kind::kEndLine:
        out.EndLine();
        break;
    }
  }
}

void RecordedLines::Clear() {
  if (pending_ != nullptr) pending_->Give(taken_);
  taken_ = 0;
  records_.clear();
  records_.shrink_to_fit();
}

FoundLines* FoundLinesOf(const platform::ScanJob& job) {
  return dynamic_cast<FoundLines*>(job.notes.get());
}

}  // namespace kw
