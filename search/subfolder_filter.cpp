#include "search/subfolder_filter.h"

#include "platform/mask_patterns.h"

namespace kw {

namespace {

// The subfolder pass leaves out hidden, system and volume-label entries
// (its listing asks for directories only, so those bits exclude).
constexpr std::uint32_t kSubfolderPassExcluded =
    platform::kAttributeHidden | platform::kAttributeSystem | platform::kAttributeVolumeLabel;

}  // namespace

SubfolderFilter::SubfolderFilter(std::string_view excluded_folders) {
  for (const std::string_view pattern : platform::SplitPatternList(excluded_folders)) {
    excluded_.emplace_back(pattern);
  }
}

bool SubfolderFilter::Enters(const platform::FolderReading::Entry& entry,
                             std::string_view name) const {
  if ((entry.passes & platform::FolderReading::kSubfolderPass) == 0) return false;
  if ((entry.attributes & kSubfolderPassExcluded) != 0) return false;
  if ((entry.attributes & platform::kAttributeDirectory) == 0) return false;
  if (name == "." || name == "..") return false;
  for (const std::string& pattern : excluded_) {
    if (platform::NameMatchesPattern(pattern, name)) return false;
  }
  return true;
}

}  // namespace kw
