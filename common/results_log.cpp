#include "common/results_log.h"

#include <string>

#include "common/exceptions.h"
#include "common/text_lines.h"

namespace kw {

void ThrowListIndexError(int index) {
  throw EStringListError("List index exceeds bounds (" + std::to_string(index) + ")");
}

void LineList::Append(std::string_view line) {
  if (!text_.empty() && !IsLineBreak(text_.back())) text_ += "\r\n";
  text_.append(line);
  text_ += "\r\n";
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
}

// Count and Line walk the text in place: a log loaded from a huge file is
// not split into a second copy of itself to read its first lines.
int LineList::Count() const {
  int count = 0;
  ForEachLine(text_, [&count](std::string_view) {
    ++count;
    return true;
  });
  return count;
}

std::string LineList::Line(int index) const {
  if (index < 0) ThrowListIndexError(index);
  int at = 0;
  std::string_view found;
  bool present = false;
  ForEachLine(text_, [&](std::string_view line) {
    if (at++ < index) return true;
    found = line;
    present = true;
    return false;
  });
  if (!present) ThrowListIndexError(index);
  return std::string(found);
}

}  // namespace kw
