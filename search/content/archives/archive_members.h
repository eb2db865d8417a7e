// archive_members.h: what makes a file an archive for the search, and its
// members, read where a hostile archive costs only that file.
//
// IsArchiveName tells the archives by their names (common/
// archive_names.h, with MemberFileName).
//
// WithArchiveNames is the mask source the walk of a search with archives
// reads: the search's mask, with every archive name added to its patterns
// (platform/mask_patterns.h), so that an archive is opened whatever the
// mask says of its own name. A mask of no pattern stays as it is: no
// member could match it. (A mask of one pattern becomes a list, so spaces
// around that pattern no longer count.)
//
// MemberMatchesMask: a member is searched when the mask matches its name,
// the last part of its path ("2024/app.log" matches "*.log"), as the walk
// matches a file's name.
//
// ReadArchive has the reader process (reader_documents.h) read the
// archive whose bytes are `pieces` and whose file is named `file_name`,
// and hands each of its members that the search wants to `visitor`: those
// MemberMatchesMask names by `mask`, and with `open_archives` those whose
// file's name is an archive's (the reader passes over the others without
// sending them, a zip's without inflating them); Begin with the member's
// path in the archive, its bytes in blocks, End with how it ended (a member
// past reader::kMostMemberBytes inflated, or past kMostMemberRatio times
// its packed size, ends kTooLarge; an encrypted or damaged one
// kUnreadable, in both cases after none or some of its bytes, which do not
// count). A .gz that holds no tar has one member, named after the file
// without ".gz". Outcomes: kRead (also when the visitor ended the
// reading), kNoArchive (libarchive knows no such format, or a .zip that is
// an Office document: the file is what it would be without archives),
// kUnreadable (damaged past some point, or the reader died or ran out of
// time on it: the members before it were handed on; one it broke off in
// gets no End), kStopped.
//
// A zip of 256 KiB to 64 MiB is read by several readers at once, each
// inflating its share of the members (common/reader_protocol.h,
// kArchive), within a budget of readers over every thread; `visitor` is
// given the members in the archive's order all the same, on the calling
// thread, as one reader would hand them on, and a reader lost mid-archive
// ends it where that reader's member begins (members that others inflated
// past it dropped).
//
// Threads: any number of archives may be read at once, each on one thread
// (which may hand a zip's shares to threads of its own while it reads).
//
//   kw::ReadArchive({bytes}, "logs.zip", "*.log", true, visitor, stop);
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive_names.h"
#include "platform/file_system.h"
#include "search/walk/mask_source.h"

namespace kw {

std::shared_ptr<const MaskSource> WithArchiveNames(std::shared_ptr<const MaskSource> mask);

bool MemberMatchesMask(std::string_view mask, std::string_view member);

// NameMatchesMask: the walk's own match of a file's name.
bool NameMatchesMask(std::string_view mask, std::string_view name);

enum class MemberEnd { kWhole, kTooLarge, kUnreadable };

class ArchiveMemberVisitor {
 public:
  virtual ~ArchiveMemberVisitor() = default;
  // Each returns false to read no further.
  virtual bool Begin(std::string_view member) = 0;
  virtual bool Bytes(std::string_view block) = 0;
  virtual bool End(MemberEnd end) = 0;
};

enum class ArchiveRead { kRead, kNoArchive, kUnreadable, kStopped };

ArchiveRead ReadArchive(const std::vector<std::string_view>& pieces, std::string_view file_name,
                        std::string_view mask, bool open_archives, ArchiveMemberVisitor& visitor,
                        platform::StopFlags stop);

namespace testing {
// ShareArchives makes every zip of at least `least_bytes` read by `shares`
// readers (1: by one), `run` members from each in turn, whatever the
// machine's processors; shares 0 returns to the defaults.
void ShareArchives(int shares, int run, std::uint64_t least_bytes);
}  // namespace testing

// A file larger than this is not read as an archive: it is counted as
// unreadable (the reader could not hold it beside its members).
inline constexpr std::uint64_t kMostArchiveBytes = std::uint64_t{256} << 20;

}  // namespace kw
