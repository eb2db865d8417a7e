// archive_scanner.h: searching the files inside archives.
//
// The scanner MakeArchiveScanner gives reads a file whose name is an
// archive's (IsArchiveName, archive_members.h; the engines tell it the
// name, ByteScanner::ResetFor) as an archive: it keeps the file's bytes (at
// most kMostArchiveBytes) and, at its end, has the reader process hand it
// the members (ReadArchive). Each member whose name matches `mask` is
// searched as a file is, by the scanner the search would use for a file
// (MakeContentScanner: encodings, documents); a member that is itself an
// archive by its name is opened in turn, one level deep (its own members
// by the mask; an archive inside it is a file). The archive is found when
// a member is, and a member counts only once it was read whole and within
// the bounds, so that the matching lines (matching_lines_content.h) show
// what the verdict found.
//
// A member that is too large (see ReadArchive) is skipped and counted, an
// encrypted or damaged one counted unreadable (Members). An archive that
// cannot be read at all (damaged, larger than kMostArchiveBytes, its reader
// crashed, hung or ran out of memory on it) is counted unreadable; it, and
// a file of an archive's name that is no archive (or a .zip that is an
// Office document), is then searched as the file it is, where the mask
// names it, and passed over where it does not. Any other file goes to the
// file's scanner untouched.
//
// ArchivesSupported is false in a build whose reader process reads no
// archives (KW_ARCHIVES off: the Windows program for now, which has no
// libarchive): archives are then searched as the files they are, by the
// mask alone.
//
// Threads: a scanner is used by one thread at a time.
//
//   auto scanner = kw::MakeArchiveScanner(matcher, /*documents=*/true, "*.log", stop);
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "search/content/content_scanner.h"
#include "search/query/matcher.h"

namespace kw {

bool ArchivesSupported();

// PrepareArchiveReading starts the readers a search of `jobs` jobs will
// read its archives with, before its walk (reader_documents.h,
// PrepareReaders).
void PrepareArchiveReading(int jobs);

std::unique_ptr<ContentScanner> MakeArchiveScanner(std::shared_ptr<const Matcher> matcher,
                                                   bool documents, std::string mask,
                                                   platform::StopFlags stop);

}  // namespace kw
