#include "search/search_request.h"

#include <utility>

#include "search/lines/found_lines.h"

namespace kw {

PreparedSearch::PreparedSearch(SearchRequest request)
    : request_(std::move(request)), matcher_(CompileQuery(request_.query)) {
  if (!request_.mask) request_.mask = std::make_shared<FixedMask>("*");
}

std::unique_ptr<MatchingLineReader> PreparedSearch::LineReader(
    const MatchingLineLimits& limits) const {
  return MakeMatchingLineReader(matcher_, request_.documents, limits);
}

SearchEnd PreparedSearch::Run(platform::FileSystem& file_system, LineSink& results,
                              const SearchHooks& hooks) const {
  SearchOptions options;
  options.jobs = request_.jobs;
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
  return SearchFolder(file_system, *request_.mask, results, request_.folder, matcher_, options);
}

}  // namespace kw
