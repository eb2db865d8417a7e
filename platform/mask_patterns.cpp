#include "platform/mask_patterns.h"

#include <algorithm>

#include "platform/file_system.h"

namespace kw::platform {

std::vector<std::string_view> SplitPatternList(std::string_view list) {
  std::vector<std::string_view> patterns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    std::string_view part = list.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) patterns.push_back(part);
    if (end == list.size()) return patterns;
    start = end + 1;
  }
}

std::vector<std::string_view> MaskPatterns(std::string_view mask) {
  if (IsMaskList(mask)) return SplitPatternList(mask);
  if (mask.empty()) return {};
  return {mask};
}

bool NameMatchesAnyPattern(const std::vector<std::string_view>& patterns, std::string_view name) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [name](std::string_view pattern) { return NameMatchesPattern(pattern, name); });
}

}  // namespace kw::platform
