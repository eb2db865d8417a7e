// search_request.h: the one way a front end starts a search.
//
// A SearchRequest is what the user asked for: the folder, the query, the
// mask, the folders left out, how documents are read and how many files
// are scanned at once. The command line and the window each build one from
// their inputs (arguments and "zj-options.ini"; the boxes and the option
// column) and hand it to a PreparedSearch, which compiles the query once.
// The search and the reader of the found files' matching lines then share
// that one compiled matcher, so what counts as a hit cannot differ between
// the list and the lines shown under it. SearchHooks are what the caller
// lends a running search (a stop flag, a progress count, a keep-alive for
// the window): none of them changes what the search finds.
//
// Errors: Run raises what SearchFolder raises (search.h): EInOutError for a
// failed read or close, "Out of memory" where memory runs out in the
// caller's code; the results found before stay appended.
//
// Threads: a PreparedSearch is immutable once made; Run may be called from
// any one thread at a time per results sink (the search's own threads are
// its affair).
//
//   kw::SearchRequest request;
//   request.folder = "/src";
//   request.query = {"fn main"};
//   request.mask = std::make_shared<kw::FixedMask>("*.rs");
//   kw::PreparedSearch search(std::move(request));
//   kw::MatchingLinesLog shown(log, fs, search.LineReader({}), &stop, &kw::PlaceLabel);  // lines
//   kw::SearchHooks hooks;
//   hooks.stop = &stop;
//   kw::SearchEnd end = search.Run(fs, shown, hooks);
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/lines/matching_lines.h"
#include "search/query/matcher.h"
#include "search/query/query.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "search/walk/search_progress.h"

namespace kw {

struct SearchRequest {
  std::string folder;
  Query query;
  // mask is asked for the mask at the start of every folder, on the
  // calling thread; null is "*".
  std::shared_ptr<const MaskSource> mask;
  // excluded_folders: a ";" list of folder-name patterns not entered.
  std::string excluded_folders;
  // documents: Office and OpenDocument files are searched in their text
  // (where this build reads them: DocumentsSupported).
  bool documents = false;
  // archives: the members of archives are searched as files, those whose
  // names match the mask (where this build reads them: ArchivesSupported,
  // search/content/archives/archive_scanner.h). The members are matched
  // against the mask as it is when the search starts.
  bool archives = false;
  // jobs: threads that list and scan (DefaultJobs is one per core).
  int jobs = 1;
  // jobs_when_cold: what the jobs may grow to on a cold cache
  // (SearchOptions::jobs_when_cold); 0 keeps them at `jobs`.
  int jobs_when_cold = 0;
};

struct SearchHooks {
  // stop, if set, ends the search once it reads true (any thread may set it).
  const std::atomic<bool>* stop = nullptr;
  // progress, if set, is kept up to date while the search runs.
  SearchProgress* progress = nullptr;
  // keep_alive, if set, is called on the calling thread about every
  // keep_alive_interval while the search runs.
  std::function<void()> keep_alive;
  std::chrono::milliseconds keep_alive_interval{50};
};

class PreparedSearch {
 public:
  explicit PreparedSearch(SearchRequest request);

  const SearchRequest& Request() const { return request_; }
  // GetMatcher is the request's query, compiled.
  const std::shared_ptr<const Matcher>& GetMatcher() const { return matcher_; }

  // LineReader reads the matching lines of a file this search lists, by the
  // same matcher and content choices.
  std::unique_ptr<MatchingLineReader> LineReader(const MatchingLineLimits& limits) const;

  // Run searches the request's folder and appends each file found to
  // `results` (SearchFolder, search.h). A `results` that shows matching
  // lines (a FoundLinesSink, as MatchingLinesLog) gets each found file's
  // lines from the read that found it (same_read_lines.h).
  SearchEnd Run(platform::FileSystem& file_system, LineSink& results,
                const SearchHooks& hooks = {}) const;

 private:
  SearchRequest request_;
  std::shared_ptr<const Matcher> matcher_;
};

}  // namespace kw
