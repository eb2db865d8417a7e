// same_read_lines.h: a found file's matching lines from the read that found
// it.
//
// Where the results show matching lines (a FoundLinesSink), each of the
// search's scanners is a SameReadLinesScanner, in front of the content
// mode's own scanner (content_scanner.h): once that scanner has found the
// file, it reads on to the file's end (ByteScanner::ReadsOn) and the mode's
// line reader (matching_lines.h), the same one that would read the file
// again, gets the bytes of that one read, in one of two ways:
//   - fed (MatchingLineReader::Feed: the file's own bytes, beside the
//     keyword scanner, which searches a block where it stands): each block
//     is read into one buffer and searched there, and only then goes to the
//     feed, passed over (MatchingLineFeed::Pass: its lines are only
//     counted) while the file is not found, read line by line once it is.
//     Nothing is kept, whatever the file's size, and a file of one block
//     that is not found costs nothing more than the listing.
//   - kept, in the other modes (the encodings and `auto`, documents,
//     patterns, several words): the bytes are kept and read, through a file
//     system that holds them alone, once the file is found; a reader that
//     can be fed is fed instead once it is found or outgrows 256 KiB.
// Its lines (and the count of those past the limit) are recorded
// (found_lines.h) and go with the file's verdict to the report. So the
// lines are those of a second read, every mode alike, from one read of
// the file.
//
// A stop and a failed read in the reading on end it as they end a second
// read: the lines before them, then the stop (MatchingLinesResult::kStopped)
// or the error, which the recorded lines carry and the sink raises. The
// file itself is found all the same.
//
// Memory: a fed file keeps one block; a kept one is kept up to
// kMostKeptBytes, or to 256 KiB where its reader can be fed (then it is
// fed); a larger one for a reader that cannot be fed, and one whose lines
// pass the bounds of recorded lines (found_lines.h), is found without its
// lines, and its sink reads them again (the file's reading ends at its
// verdict then). The listing alone wraps no scanner and keeps nothing.
//
// Threads: a scanner is used by one thread at a time, as every scanner.
//
//   auto scanner = kw::MakeSearchScanner(matcher, options, stop);
#pragma once

#include <cstddef>
#include <memory>

#include "platform/batch_scan.h"
#include "search/content/content_scanner.h"
#include "search/lines/found_lines.h"
#include "search/lines/matching_lines.h"
#include "search/query/matcher.h"
#include "search/search.h"

namespace kw {

// kMostKeptBytes is the largest file whose lines come from the read that
// found it, for a reader that cannot be fed.
inline constexpr std::size_t kMostKeptBytes = 1024 * 1024;

// MakeSearchScanner is the scanner of a search with `options`: the content
// mode's (MakeContentScanner), behind a SameReadLinesScanner where
// options.found_lines shows lines.
std::unique_ptr<ContentScanner> MakeSearchScanner(const std::shared_ptr<const Matcher>& matcher,
                                                  const SearchOptions& options,
                                                  platform::StopFlags stop);

// MakeSameReadLinesScanner puts `verdict` behind a SameReadLinesScanner
// whose lines `reader` reads, counted against `pending` (may be null);
// `most_kept` is kMostKeptBytes but in tests.
std::unique_ptr<ContentScanner> MakeSameReadLinesScanner(
    std::unique_ptr<ContentScanner> verdict, std::unique_ptr<MatchingLineReader> reader,
    PendingLineBytes* pending, platform::StopFlags stop, std::size_t most_kept = kMostKeptBytes);

}  // namespace kw
