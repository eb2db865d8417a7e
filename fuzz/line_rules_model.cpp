#include "fuzz/line_rules_model.h"

namespace kw::fuzz {

std::vector<std::string> ModelLines(std::string_view text) {
  const std::size_t end_of_text = text.find('\x1A');
  if (end_of_text != std::string_view::npos) text = text.substr(0, end_of_text);

  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c == '\r') {
      if (i < text.size() && text[i] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // The last line needs no line end; a line end at the very end opens none.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ModelHoldsKeyword(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return false;
  for (const std::string& line : ModelLines(text)) {
    // Byte by byte, every start position, as a reader of the rules would.
    for (std::size_t start = 0; start + keyword.size() <= line.size(); ++start) {
      if (line.compare(start, keyword.size(), keyword) == 0) return true;
    }
  }
  return false;
}

}  // namespace kw::fuzz
