#include "common/text_lines.h"

namespace kw {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!IsLineBreak(c)) {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    ++i;
    // CR LF and LF CR are one line end; CR CR and LF LF are two.
    if (i < text.size() && IsLineBreak(text[i]) && text[i] != c) ++i;
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace kw
