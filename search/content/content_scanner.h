// content_scanner.h: the search's content interface, and the one place
// where a search's way of reading files becomes the scanner that reads them.
//
// A ContentScanner is a platform::ByteScanner (the OS layer feeds it a
// file's bytes block by block, batch_scan.h) that reads them as the
// search's content mode does: the bytes themselves, an encoding's text, a
// document's text. What only the search knows of a file, that it looked like
// a document but could not be read as one (Unreadable), goes back to the
// search through the batch scanner's opaque remark (IsUnreadable), and so
// do the members of an archive that were skipped as too large or could not
// be read (SkippedMembers, UnreadableMembers; archives/archive_scanner.h).
//
// MakeContentScanner gives the scanner for the compiled query `matcher`:
// the byte-for-byte KeywordScanner for a query in UTF-8, the scanners of
// the other encodings otherwise, and in front of either the document
// scanner where `documents` is chosen (ContentOptions::documents). Every
// engine and every thread of a search makes its scanners here, from the
// one matcher the search compiled, so a content mode reaches them all at
// once. A scanner that works at the end of a file (a document's) gives up
// once `stop` is raised.
//
//   auto matcher = kw::CompileQuery({"合同"});
//   auto scanner = kw::MakeContentScanner(matcher, /*documents=*/false);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/batch_scan.h"
#include "search/content/content_options.h"
#include "search/query/matcher.h"

namespace kw {

class ContentScanner : public platform::ByteScanner {
 public:
  // Unreadable is true when the file just scanned looked like a format the
  // scanner reads (a document) but could not be read as one, and was
  // searched as bytes instead; known once a verdict is given.
  virtual bool Unreadable() const { return false; }

  // ConsumeAt is Consume for a block the caller read elsewhere, at `block`,
  // where the caller keeps the whole file so far in one piece (or, for a
  // scanner that SearchesInPlace, as much of it as that says): what the
  // scanner keeps of the previous block stands right before it. A scanner
  // that can search it there saves the copy into its own buffer, and the
  // cache that second buffer takes; by default the block is copied to
  // FillArea().
  virtual Verdict ConsumeAt(const char* block, std::size_t count);

  // SearchesInPlace is true for a scanner whose ConsumeAt searches the
  // block where it stands, reading at most *bytes_before bytes in front of
  // it (what it keeps of the previous block): a caller that reads each
  // block right behind the last bytes of the one before keeps only those.
  // Its kNeedMore also says that the file so far holds neither a hit nor
  // the end of its text (0x1A). False (the default): ConsumeAt copies.
  virtual bool SearchesInPlace(std::size_t* /*bytes_before*/) const { return false; }

  // MemberCounts: of an archive, the members that were skipped as too
  // large and those that could not be read (the archive itself, where it
  // could not be read at all), known once a verdict is given.
  struct MemberCounts {
    std::uint32_t skipped = 0;
    std::uint32_t unreadable = 0;
  };
  virtual MemberCounts Members() const { return {}; }

  std::uint32_t Remark() const final {
    const MemberCounts members = Members();
    return (Unreadable() ? kUnreadableRemark : 0) |
           (std::min(members.skipped, kMostSkipped) << kSkippedShift) |
           (std::min(members.unreadable, kMostUnreadable) << kUnreadableShift);
  }

  // The remark: bit 0 for Unreadable, then the two counts, each held up to
  // its most.
  static constexpr std::uint32_t kUnreadableRemark = 1;
  static constexpr std::uint32_t kSkippedShift = 1;
  static constexpr std::uint32_t kMostSkipped = 0x7FFF;
  static constexpr std::uint32_t kUnreadableShift = 16;
  static constexpr std::uint32_t kMostUnreadable = 0xFFFF;
};

// IsUnreadable: the scan of `job` found its file Unreadable.
inline bool IsUnreadable(const platform::ScanJob& job) {
  return (job.remark & ContentScanner::kUnreadableRemark) != 0;
}

// SkippedMembers, UnreadableMembers: the counts of an archive's scan.
inline std::uint32_t SkippedMembers(const platform::ScanJob& job) {
  return (job.remark >> ContentScanner::kSkippedShift) & ContentScanner::kMostSkipped;
}
inline std::uint32_t UnreadableMembers(const platform::ScanJob& job) {
  return job.remark >> ContentScanner::kUnreadableShift;
}

std::unique_ptr<ContentScanner> MakeContentScanner(const std::shared_ptr<const Matcher>& matcher,
                                                   bool documents, platform::StopFlags stop = {});

// MakeContentScanner for a search's content options: with `archives`
// (where the build reads them), the archive scanner in front.
std::unique_ptr<ContentScanner> MakeContentScanner(const std::shared_ptr<const Matcher>& matcher,
                                                   const ContentOptions& content,
                                                   platform::StopFlags stop);

}  // namespace kw
