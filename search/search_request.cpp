#include "search/search_request.h"

#include <utility>

#include "search/content/archives/archive_members.h"
#include "search/content/archives/archive_scanner.h"
#include "search/lines/matching_lines_content.h"
#include "search/lines/found_lines.h"

namespace kw {

PreparedSearch::PreparedSearch(SearchRequest request)
    : request_(std::move(request)), matcher_(CompileQuery(request_.query)) {
  if (!request_.mask) request_.mask = std::make_shared<FixedMask>("*");
}

std::unique_ptr<MatchingLineReader> PreparedSearch::LineReader(
    const MatchingLineLimits& limits) const {
  if (request_.archives && ArchivesSupported()) {
    return MakeArchiveLineReader(matcher_, request_.documents, request_.mask->CurrentMask(),
                                 limits);
  }
  return MakeMatchingLineReader(matcher_, request_.documents, limits);
}

SearchEnd PreparedSearch::Run(platform::FileSystem& file_system, LineSink& results,
                              const SearchHooks& hooks) const {
  SearchOptions options;
  options.jobs = request_.jobs;
  options.jobs_when_cold = request_.jobs_when_cold;
  options.keep_alive = hooks.keep_alive;
  options.keep_alive_interval = hooks.keep_alive_interval;
  options.stop = hooks.stop;
  options.progress = hooks.progress;
  options.content.encoding = request_.query.encoding;
  options.content.documents = request_.documents;
  options.excluded_folders = request_.excluded_folders;
  // A sink that shows matching lines takes them from the search's read.
  if (auto* lines = dynamic_cast<FoundLinesSink*>(&results); lines != nullptr && lines->ShowsLines())
    options.found_lines = lines;
  if (request_.archives && ArchivesSupported()) {
    // The walk opens every archive, whatever the mask says of its name;
    // the scanners match its members against the mask.
    options.content.archives = true;
    options.content.archive_mask = request_.mask->CurrentMask();
    PrepareArchiveReading(request_.jobs);
    return SearchFolder(file_system, *WithArchiveNames(request_.mask), results, request_.folder,
                        matcher_, options);
  }
  return SearchFolder(file_system, *request_.mask, results, request_.folder, matcher_, options);
}

}  // namespace kw
