// matching_lines_content.h: the matching lines of the content modes other
// than the files' own bytes (matching_lines.h gives them through
// MakeMatchingLineReader).
//
// MakeEncodingLineReader reads a file's text in a chosen encoding: its
// decoded text (encodings/decoded_text.h) goes through the reader of UTF-8
// lines, so a line, its number and its excerpt are the decoded line's, and
// a whole line comes out as UTF-8. With `auto`, each file is decided as the
// search decides it (encoding_scanner.h); the lines shown are those of the
// encoding decided, and where none holds the keyword there, those of the
// file's own bytes (a file that `auto` lists because the keyword's UTF-8
// bytes stand in it). So a listed file shows at least one line, and a file
// not listed none.
//
// MakeDocumentLineReader reads an Office or OpenDocument file's text
// (document_text.h) paragraph by paragraph, cell by cell, each line with
// its place; any other file, and a document that cannot be read, goes to
// `bytes`, as the search does.
//
//   auto reader = kw::MakeEncodingLineReader(
//       kw::CompileQuery({"合同", kw::TextEncoding::kGb18030}), {});
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "search/lines/matching_lines.h"
#include "search/query/matcher.h"

namespace kw {

// The matcher's query is in an encoding other than kUtf8.
std::unique_ptr<MatchingLineReader> MakeEncodingLineReader(std::shared_ptr<const Matcher> matcher,
                                                           const MatchingLineLimits& limits);

// In a build without documents (KW_DOCUMENTS=OFF) it gives `bytes` back.
std::unique_ptr<MatchingLineReader> MakeDocumentLineReader(
    std::shared_ptr<const Matcher> matcher, const MatchingLineLimits& limits,
    std::unique_ptr<MatchingLineReader> bytes);

// MakeArchiveLineReader reads an archive's members (archive_scanner.h
// tells which, and how), each as the file it is, by the readers of
// `documents`; a line's place names its member before the line's own place
// (LinePlace::members: "2024/app.log:" before line 12, "合同.docx:" before
// its page 3, for an archive inside one "inner.zip/app.log:"). The limit of lines holds for the whole archive.
// Any other file, and a file of an archive's name that is read as the file
// it is, goes to the reader of the file. In a build without the reader
// process it gives that reader.
std::unique_ptr<MatchingLineReader> MakeArchiveLineReader(std::shared_ptr<const Matcher> matcher,
                                                          bool documents, std::string mask,
                                                          const MatchingLineLimits& limits);

// CountingLineOutput hands every line on to `out` and counts them.
class CountingLineOutput final : public MatchingLineOutput {
 public:
  explicit CountingLineOutput(MatchingLineOutput& out) : out_(out) {}
  void BeginLine(const LinePlace& place) override {
    ++lines_;
    out_.BeginLine(place);
  }
  void LineText(std::string_view piece) override { out_.LineText(piece); }
  void LineHits(std::span<const HitSpan> hits) override { out_.LineHits(hits); }
  void EndLine() override { out_.EndLine(); }
  std::uint64_t Lines() const { return lines_; }

 private:
  MatchingLineOutput& out_;
  std::uint64_t lines_ = 0;
};

}  // namespace kw
