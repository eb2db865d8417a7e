// documents_search.h: one whole search with documents read, for the tests
// that replay it on every engine and jobs setting: what it listed, and how
// many documents it could not read.
//
//   EXPECT_EQ(kw::testing::SearchDocuments(fs, root, "合同", 3),
//             kw::testing::SearchDocuments(plain, root, "合同", 1));
#pragma once

#include <cstdint>
#include <string>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "search/walk/search_progress.h"

namespace kw::testing {

struct DocumentsOutcome {
  std::string text;
  std::uint64_t unreadable;
  friend bool operator==(const DocumentsOutcome&, const DocumentsOutcome&) = default;
};

// SearchDocuments searches `folder` for `keyword` in every file ("*.*"),
// documents read, on `jobs` jobs.
inline DocumentsOutcome SearchDocuments(platform::FileSystem& file_system,
                                        const std::string& folder, const std::string& keyword,
                                        int jobs) {
  LineList log;
  SearchProgress progress;
  SearchOptions options;
  options.jobs = jobs;
  options.progress = &progress;
  options.content.documents = true;
  FixedMask mask("*.*");
  SearchFolder(file_system, mask, log, folder, keyword, options);
  return {log.Text(), progress.UnreadableDocuments()};
}

}  // namespace kw::testing
