#include "search/walk/subfolder_filter.h"

#include "platform/mask_patterns.h"
#include "search/walk/walk_rules.h"

namespace kw {

SubfolderFilter::SubfolderFilter(std::string_view excluded_folders) {
  for (const std::string_view pattern : platform::SplitPatternList(excluded_folders)) {
    excluded_.emplace_back(pattern);
  }
}

bool SubfolderFilter::Enters(const platform::FolderReading::Entry& entry,
                             std::string_view name) const {
  if (!IsSubfolderToWalk(entry, name)) return false;
  for (const std::string& pattern : excluded_) {
    if (platform::NameMatchesPattern(pattern, name)) return false;
  }
  return true;
}

}  // namespace kw
