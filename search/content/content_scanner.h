// content_scanner.h: the search's content interface, and the one place
// where a search's way of reading files becomes the scanner that reads them.
//
// A ContentScanner is a platform::ByteScanner (the OS layer feeds it a
// file's bytes block by block, batch_scan.h) that reads them as the
// search's content mode does: the bytes themselves, an encoding's text, a
// document's text. What only the search knows of a file, that it looked like
// a document but could not be read as one (Unreadable), goes back to the
// search through the batch scanner's opaque remark (IsUnreadable).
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

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/batch_scan.h"
#include "search/query/matcher.h"

namespace kw {

class ContentScanner : public platform::ByteScanner {
 public:
  // Unreadable is true when the file just scanned looked like a format the
  // scanner reads (a document) but could not be read as one, and was
  // searched as bytes instead; known once a verdict is given.
  virtual bool Unreadable() const { return false; }
  std::uint32_t Remark() const final { return Unreadable() ? kUnreadableRemark : 0; }

  // ConsumeAt is Consume for a block the caller read elsewhere, at `block`,
  // where the caller keeps the whole file so far in one piece: what the
  // scanner keeps of the previous block stands right before it. A scanner
  // that can search it there saves the copy into its own buffer, and the
  // cache that second buffer takes; by default the block is copied to
  // FillArea().
  virtual Verdict ConsumeAt(const char* block, std::size_t count);

  static constexpr std::uint32_t kUnreadableRemark = 1;
};

// IsUnreadable: the scan of `job` found its file Unreadable.
inline bool IsUnreadable(const platform::ScanJob& job) {
  return (job.remark & ContentScanner::kUnreadableRemark) != 0;
}

std::unique_ptr<ContentScanner> MakeContentScanner(const std::shared_ptr<const Matcher>& matcher,
                                                   bool documents, platform::StopFlags stop = {});

}  // namespace kw
