#include "app/window/log_feed.h"

#include <algorithm>
#include <utility>

#include "common/utf8.h"
#include "search/lines/matching_lines.h"

namespace kw {

std::string ShownLine(std::string_view line) {
  std::string shown;
  shown.reserve(line.size());
  // Control characters are single bytes below 0x80, which never stand
  // inside a multi-byte sequence: bytes that are not UTF-8 stay as they are.
  for (const char c : line) {
    const char32_t picture = ControlPicture(static_cast<unsigned char>(c));
    if (picture != 0) {
      AppendUtf8(picture, &shown);
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

void ShownLines::Keep(int index, std::string shown, std::string real) {
  lines_[index] = Noted{std::move(shown), std::move(real)};
}

std::string ShownLines::RealOf(int index, const std::string& shown) const {
  if (const auto at = lines_.find(index); at != lines_.end() && at->second.shown == shown) {
    return at->second.real;
  }
  for (const auto& [noted_index, noted] : lines_) {
    if (noted.shown == shown) return noted.real;
  }
  return shown;
}

std::string ShownLines::RealLine(const ResultsLog& log, int index) const {
  std::string line = log.Line(index);
  if (lines_.empty()) return line;
  return RealOf(index, line);
}

void LogFeed::Begin() {
  shown_.Clear();
  held_.clear();
  held_lines_ = 0;
  marks_.clear();
  next_index_ = log_.Count();
}

namespace {

bool HoldsControlCharacter(std::string_view line) {
  for (const char c : line) {
    if (ControlPicture(static_cast<unsigned char>(c)) != 0) return true;
  }
  return false;
}

// HoldsControlSymbol is true when `line` holds one of the symbols itself
// (U+2400 to U+243F begin with these two bytes): it may show like a line
// that had a control character there.
bool HoldsControlSymbol(std::string_view line) {
  return line.find("\xE2\x90") != std::string_view::npos;
}

}  // namespace

void LogFeed::Append(std::string_view line) {
  if (HoldsControlCharacter(line)) {
    std::string shown = ShownLine(line);
    held_.append(shown);
    shown_.Keep(next_index_, std::move(shown), std::string(line));
  } else {
    held_.append(line);
    // Noted as itself, so that it is never taken for a line that shows
    // the same with its breaks marked.
    if (HoldsControlSymbol(line)) shown_.Keep(next_index_, std::string(line), std::string(line));
  }
  held_.append("\r\n");
  ++held_lines_;
  ++next_index_;
}

void LogFeed::AppendMarked(std::string_view line, std::span<const TextSpan> marks) {
  const std::size_t index = held_lines_;
  Append(line);
  if (!HoldsControlCharacter(line)) {
    for (const TextSpan& mark : marks) marks_.push_back({index, mark});
    return;
  }
  // Each control character grew from one byte to its three-byte symbol.
  std::size_t byte = 0;
  std::size_t grown = 0;
  const auto shown_at = [&](std::size_t offset) {
    for (; byte < offset && byte < line.size(); ++byte) {
      if (ControlPicture(static_cast<unsigned char>(line[byte])) != 0) grown += 2;
    }
    return offset + grown;
  };
  for (const TextSpan& mark : marks) {
    const std::size_t begin = shown_at(mark.begin);
    marks_.push_back({index, {begin, shown_at(mark.end)}});
  }
}

void LogFeed::Flush(std::size_t most_lines) {
  if (held_.empty()) return;
  std::size_t end = 0;
  for (std::size_t lines = 0; lines < most_lines && end < held_.size(); ++lines) {
    end = held_.find("\r\n", end) + 2;  // every held line ends in CR LF
  }
  if (end == 0) return;
  if (end >= held_.size()) {
    if (marks_.empty()) {
      log_.AppendLines(held_);
    } else {
      log_.AppendMarkedLines(held_, marks_);
    }
    // Given back, not kept: a feed holds only what waits for the next flush.
    std::string().swap(held_);
    std::vector<LineMark>().swap(marks_);
    held_lines_ = 0;
    return;
  }
  const std::size_t lines = most_lines;  // every held line is one CR LF
  const auto first_kept = std::lower_bound(
      marks_.begin(), marks_.end(), lines,
      [](const LineMark& mark, std::size_t line) { return mark.line < line; });
  if (first_kept == marks_.begin()) {
    log_.AppendLines(std::string_view(held_).substr(0, end));
  } else {
    log_.AppendMarkedLines(std::string_view(held_).substr(0, end),
                           std::span<const LineMark>(marks_.data(),
                                                     static_cast<std::size_t>(first_kept -
                                                                              marks_.begin())));
  }
  held_.erase(0, end);
  marks_.erase(marks_.begin(), first_kept);
  for (LineMark& mark : marks_) mark.line -= lines;
  held_lines_ -= lines;
}

}  // namespace kw
