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

int LineList::Count() const { return static_cast<int>(SplitLines(text_).size()); }

std::string LineList::Line(int index) const {
  auto lines = SplitLines(text_);
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) ThrowListIndexError(index);
  return std::move(lines[static_cast<std::size_t>(index)]);
}

}  // namespace kw
