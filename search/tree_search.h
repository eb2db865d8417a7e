// tree_search.h: the search of a folder tree on every thread it is given,
// reporting in the order of the walk.
//
// SearchTree lists folders and scans files ahead of the results, on
// `options.jobs` threads, each with its own BatchScanner (batch_scan.h), so
// that the system's work for many files and folders overlaps. Whatever ran
// ahead, the results are released on the calling thread strictly in the
// order of the walk that folder_walk.h describes, and a search ends exactly
// where a search of one file at a time would end it: the same paths, then
// the same error from the same file. Only work that nobody sees may have
// been done beyond that point (later files opened and read).
//
// The walk ahead uses the mask the search started with; the mask source is
// still asked at the start of every folder, in walk order, on the calling
// thread, and a folder for which it answers differently is listed and
// scanned again with that answer before its results are given.
//
// Memory and open folders are bounded by the files in flight, not by the
// tree: the walk ahead stops while too many listed files wait to be
// reported. A folder with more entries than one reading holds is searched
// by the calling thread alone, listing it twice (folder_walk.h).
//
//   SearchEnd end = SearchTree(fs, mask, log, "/src", "fn main", options);
#pragma once

#include <string>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/mask_source.h"
#include "search/search.h"

namespace kw {

SearchEnd SearchTree(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                     const std::string& folder, const std::string& keyword,
                     const SearchOptions& options);

}  // namespace kw
