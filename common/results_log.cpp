#include "common/results_log.h"

#include <string>

#include "common/exceptions.h"
#include "common/text_lines.h"

namespace kw {

void ThrowListIndexError(int index) {
  throw EStringListError("List index exceeds bounds (" + std::to_string(index) + ")");
}

void LineList::Forget() const {
  count_ = -1;
  next_line_ = 0;
  next_start_ = 0;
}

void LineList::SetText(std::string_view text) {
  text_.assign(text);
  Forget();
}

void LineList::Append(std::string_view line) {
  if (!text_.empty() && !IsLineBreak(text_.back())) text_ += "\r\n";
  text_.append(line);
  text_ += "\r\n";
  // A line without a break of its own is one more line after the others,
  // and every line start read so far stays where it was.
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    Forget();
  } else if (count_ >= 0) {
    ++count_;
  }
}

void ResultsLog::AppendLines(std::string_view lines) {
  ForEachLine(lines, [this](std::string_view line) {
    Append(line);
    return true;
  });
}

void LineList::AppendLines(std::string_view lines) {
  if (lines.empty()) return;
  if (!text_.empty() && !IsLineBreak(text_.back())) text_ += "\r\n";
  text_.append(lines);
  // The lines are counted again when next asked for.
  Forget();
}

// Count and Line walk the text in place: a log loaded from a huge file is
// not split into a second copy of itself, nor indexed line by line.
int LineList::Count() const {
  if (count_ >= 0) return count_;
  int count = 0;
  ForEachLine(text_, [&count](std::string_view) {
    ++count;
    return true;
  });
  count_ = count;
  return count;
}

std::string LineList::Line(int index) const {
  if (index < 0) ThrowListIndexError(index);
  // Go on from where the last read ended, unless the line lies before it.
  if (index < next_line_) {
    next_line_ = 0;
    next_start_ = 0;
  }
  const std::string_view rest = std::string_view(text_).substr(next_start_);
  int at = next_line_;
  std::string_view found;
  bool present = false;
  ForEachLine(rest, [&](std::string_view line) {
    if (at < index) {
      ++at;
      return true;
    }
    found = line;
    present = true;
    return false;
  });
  if (!present) ThrowListIndexError(index);
  // The next line starts after this one's line end (CR LF and LF CR are one).
  std::size_t end = static_cast<std::size_t>(found.data() - text_.data()) + found.size();
  if (end < text_.size()) {
    const char first = text_[end++];
    if (end < text_.size() && IsLineBreak(text_[end]) && text_[end] != first) ++end;
  }
  next_line_ = index + 1;
  next_start_ = end;
  return std::string(found);
}

}  // namespace kw
