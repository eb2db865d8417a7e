// matcher_listing.h: for the differential tests of a matcher, what a whole
// search with it lists, and that listing as sorted paths.
//
//   const std::string expected = ListingWith(plain, tree.Root(), matcher, 1);
//   EXPECT_EQ(SortedLines(ListingWith(native, tree.Root(), matcher, 4)), SortedLines(expected));
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/query/matcher.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "tests/support/altering_file_system.h"

namespace kw::testing {

// PlainScanning scans the plain way through the wrapper.
class PlainScanning final : public AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
};

// ListingWith is the log a search of `root` with `matcher` on `jobs` jobs
// writes, every name matching.
inline std::string ListingWith(platform::FileSystem& fs, const std::string& root,
                               const std::shared_ptr<const Matcher>& matcher, int jobs) {
  LineList log;
  FixedMask mask("*");
  SearchOptions options;
  options.jobs = jobs;
  SearchFolder(fs, mask, log, root, matcher, options);
  return log.Text();
}

// SortedLines is a log's CR LF lines, sorted.
inline std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace kw::testing
