// subfolder_filter.h: which subfolders the walk enters.
//
// SubfolderFilter holds the rule that both walks (folder_walk.h and the
// search on every job, walk_scheduler.h) apply to an entry of a folder's
// subfolder pass: it is entered when it carries the directory bit, is
// neither hidden, system nor volume label, is not "." or "..", and its
// name matches none of the patterns of the folders left out (a ";" list,
// split as mask_patterns.h splits a list, each pattern matched to the name
// alone by platform::NameMatchesPattern). An empty list leaves every
// folder in. The start folder itself is always walked.
//
//   SubfolderFilter filter("node_modules; build*");
//   if (filter.Enters(entry, reading.Name(entry))) Walk(...);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kw {

class SubfolderFilter {
 public:
  explicit SubfolderFilter(std::string_view excluded_folders = {});

  bool Enters(const platform::FolderReading::Entry& entry, std::string_view name) const;

 private:
  std::vector<std::string> excluded_;
};

}  // namespace kw
