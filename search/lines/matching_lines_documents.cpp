// The matching lines of Office and OpenDocument files: their paragraphs and
// cells, each with its place (document_text.h).
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "search/content/documents/document_scanner.h"
#include "search/content/documents/document_text.h"
#include "search/content/documents/reader_documents.h"
#include "search/lines/kept_file.h"
#include "search/lines/matching_lines_content.h"

namespace kw {

namespace {

// DocumentLines hands each line of a document that holds the keyword to
// the matcher, with its place. A workbook's shared strings that hold it are
// kept until the cells that show them come; one that no cell shows is
// shown at the end by its number (kSharedString), so that a document the
// search lists for it shows it.
class DocumentLines final : public DocumentTextSink {
 public:
  DocumentLines(const Matcher& matcher, const MatchingLineLimits& limits, MatchingLineOutput& out)
      : finder_(matcher), matcher_(matcher, limits, out) {}

  bool WantsPlaces() const override { return true; }
  void Place(const DocumentPlace& place) override { place_ = place; }
  bool Text(std::string_view piece) override {
    line_.append(piece);
    return true;
  }
  void LineEnd() override {
    if (!line_.empty()) {
      if (place_.shared_string != DocumentPlace::kNoSharedString) {
        if (finder_.FindInLine(line_) != std::string::npos)
          shared_[place_.shared_string] = {line_, false};
      } else {
        matcher_.Take(place_.where, line_);
      }
    }
    line_.clear();
  }
  void SharedStringCell(const DocumentPlace& place, std::uint64_t index) override {
    const auto found = shared_.find(index);
    if (found == shared_.end()) return;
    found->second.shown = true;
    matcher_.Take(place.where, found->second.text);
  }

  // Finish shows the shared strings that hold the keyword and that no cell
  // showed.
  void Finish() {
    for (auto& [index, shared] : shared_) {
      if (!shared.shown) matcher_.Take({PlaceKind::kSharedString, index + 1}, shared.text);
      shared.shown = true;
    }
  }
  std::uint64_t LinesLeft() const { return matcher_.LinesLeft(); }

 private:
  struct Shared {
    std::string text;
    bool shown = false;
  };
  const Matcher& finder_;
  DecodedLineMatcher matcher_;
  DocumentPlace place_;
  std::string line_;
  std::map<std::uint64_t, Shared> shared_;
};

class DocumentLineReader final : public MatchingLineReader {
 public:
  DocumentLineReader(std::shared_ptr<const Matcher> matcher, const MatchingLineLimits& limits,
                     std::unique_ptr<MatchingLineReader> bytes)
      : matcher_(std::move(matcher)),
        limits_(limits),
        can_match_(matcher_->CanMatch()),
        bytes_(std::move(bytes)) {}

  MatchingLinesResult Read(platform::FileSystem& fs, const std::string& path,
                           const std::atomic<bool>* stop, MatchingLineOutput& out) override {
    MatchingLinesResult result;
    // A zip, a PDF or an OLE compound file is kept whole, up to
    // kMostDocumentBytes; any other file, and a larger one, is left for the
    // bytes' reader.
    bool zip = false;
    bool pdf = false;
    bool ole = false;
    KeptFile kept;
    const int kept_error = KeepFile(
        fs, path, stop, kMostDocumentBytes,
        [&](std::string_view first) {
          zip = first.starts_with(kZipSignature);
          pdf = !zip && PdfSupported() && LooksLikePdf(first);
          ole = !zip && !pdf && PdfSupported() && LooksLikeOle(first);
          return zip || pdf || ole;
        },
        &kept);
    if (kept_error < 0) return result;  // not opened
    if (kept.stopped || kept_error != 0) {
      result.outcome = kept.stopped ? MatchingLinesResult::kStopped : MatchingLinesResult::kRead;
      result.system_error = kept_error;
      return result;
    }
    if (!(zip || pdf || ole) || kept.too_large) return bytes_->Read(fs, path, stop, out);
    if (!can_match_) return result;

    std::vector<std::string_view> fragments;
    for (const std::string& fragment : kept.blocks) fragments.emplace_back(fragment);
    if (pdf) return ReadPdf(fragments, fs, path, stop, out);
    if (ole) return ReadOle(fragments, fs, path, stop, out);
    return ReadZip(fragments, [&kept] { kept.blocks.clear(); }, fs, path, stop, out);
  }

  MatchingLineLimits Limits() const override { return limits_; }

 private:
  // ReadZip shows a document's lines that hold the keyword, with their
  // places; `read` lets go of the zip once its text is read. A zip that is
  // no document, or one that cannot be read and showed no line, shows its
  // file's bytes' lines.
  template <typename Release>
  MatchingLinesResult ReadZip(const std::vector<std::string_view>& fragments, Release read,
                              platform::FileSystem& fs, const std::string& path,
                              const std::atomic<bool>* stop, MatchingLineOutput& out) {
    MatchingLinesResult result;
    CountingLineOutput counted(out);
    DocumentLines lines(*matcher_, limits_, counted);
    const DocumentRead document = ReadDocumentText(fragments, lines, platform::StopFlags(stop));
    read();
    switch (document) {
      case DocumentRead::kRead:
      case DocumentRead::kCut:
        lines.Finish();
        break;
      case DocumentRead::kStopped:
        result.outcome = MatchingLinesResult::kStopped;
        return result;
      case DocumentRead::kUnreadable:
        // The text before the fault counts where it holds the keyword, as
        // in the search; otherwise the file counts as bytes.
        lines.Finish();
        if (counted.Lines() > 0 || lines.LinesLeft() > 0) break;
        return bytes_->Read(fs, path, stop, out);
      case DocumentRead::kNotDocument:
        return bytes_->Read(fs, path, stop, out);
    }
    result.outcome = MatchingLinesResult::kRead;
    result.lines_left = lines.LinesLeft();
    return result;
  }

  // ReadPdf shows a PDF's lines that hold the keyword, each with its page
  // (kPage); one that cannot be read shows its bytes' lines, as the
  // search reads it.
  MatchingLinesResult ReadPdf(const std::vector<std::string_view>& fragments,
                              platform::FileSystem& fs, const std::string& path,
                              const std::atomic<bool>* stop, MatchingLineOutput& out) {
    MatchingLinesResult result;
    CountingLineOutput counted(out);
    DecodedLineMatcher lines(*matcher_, limits_, counted);
    const PdfRead read = ReadPdfText(
        fragments,
        [&](std::uint32_t page, std::string_view line) {
          lines.Take({PlaceKind::kPage, page}, line);
          return true;
        },
        platform::StopFlags(stop));
    switch (read) {
      case PdfRead::kRead:
        result.outcome = MatchingLinesResult::kRead;
        result.lines_left = lines.LinesLeft();
        return result;
      case PdfRead::kStopped:
        result.outcome = MatchingLinesResult::kStopped;
        return result;
      case PdfRead::kUnreadable:
        break;
    }
    return bytes_->Read(fs, path, stop, out);
  }

  // ReadOle shows an old Office file's lines that hold the keyword, each
  // with its place: a paragraph's number, a cell, a slide. One
  // that cannot be read, and an OLE file that is no Office document, show
  // their bytes' lines, as the search reads them.
  MatchingLinesResult ReadOle(const std::vector<std::string_view>& fragments,
                              platform::FileSystem& fs, const std::string& path,
                              const std::atomic<bool>* stop, MatchingLineOutput& out) {
    const OleContent content = OleContentOf(fragments);
    if (content == OleContent::kEncryptedPackage) {
      // Decrypted with the default password, a package's text; otherwise
      // the file's bytes, as the search reads it.
      std::vector<std::string> package;
      switch (ReadDecryptedPackage(fragments, &package, platform::StopFlags(stop))) {
        case PdfRead::kRead: {
          const std::vector<std::string_view> zip(package.begin(), package.end());
          return ReadZip(zip, [] {}, fs, path, stop, out);
        }
        case PdfRead::kStopped: {
          MatchingLinesResult result;
          result.outcome = MatchingLinesResult::kStopped;
          return result;
        }
        case PdfRead::kUnreadable:
          break;
      }
      return bytes_->Read(fs, path, stop, out);
    }
    if (content != OleContent::kOffice) return bytes_->Read(fs, path, stop, out);
    MatchingLinesResult result;
    CountingLineOutput counted(out);
    DecodedLineMatcher lines(*matcher_, limits_, counted);
    const PdfRead read = ReadOleText(
        fragments,
        [&](const LinePlace& place, std::string_view line) {
          lines.Take(place, line);
          return true;
        },
        platform::StopFlags(stop));
    switch (read) {
      case PdfRead::kRead:
        result.outcome = MatchingLinesResult::kRead;
        result.lines_left = lines.LinesLeft();
        return result;
      case PdfRead::kStopped:
        result.outcome = MatchingLinesResult::kStopped;
        return result;
      case PdfRead::kUnreadable:
        break;
    }
    // The text read before the fault counts where it holds the keyword,
    // as in the search.
    if (counted.Lines() > 0) {
      result.outcome = MatchingLinesResult::kRead;
      result.lines_left = lines.LinesLeft();
      return result;
    }
    return bytes_->Read(fs, path, stop, out);
  }

  std::shared_ptr<const Matcher> matcher_;
  MatchingLineLimits limits_;
  bool can_match_;
  std::unique_ptr<MatchingLineReader> bytes_;
};

}  // namespace

std::unique_ptr<MatchingLineReader> MakeDocumentLineReader(
    std::shared_ptr<const Matcher> matcher, const MatchingLineLimits& limits,
    std::unique_ptr<MatchingLineReader> bytes) {
  return std::make_unique<DocumentLineReader>(std::move(matcher), limits, std::move(bytes));
}

}  // namespace kw
