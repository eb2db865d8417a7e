#include "common/text_lines.h"

namespace kw {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

std::string WithCrLfLineEnds(std::string_view text) {
  std::size_t size = 0;
  ForEachLine(text, [&size](std::string_view line) {
    size += line.size() + 2;
    return true;
  });
  std::string result;
  result.reserve(size);
  ForEachLine(text, [&result](std::string_view line) {
    result.append(line);
    result.append("\r\n");
    return true;
  });
  return result;
}

}  // namespace kw
