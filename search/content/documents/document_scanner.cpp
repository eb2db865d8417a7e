#include "search/content/documents/document_scanner.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "search/content/documents/document_text.h"
#include "search/content/documents/reader_documents.h"
#include "search/content/words_search.h"

namespace kw {

namespace {

using Verdict = ContentScanner::Verdict;

// An OLE compound file: the old binary formats, and the container of an
// encrypted Office Open XML file, which names its "EncryptedPackage" stream
// (in UTF-16) in its directory.
constexpr std::string_view kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kEncryptedPackage("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0",
                                             32);

// KeywordInLines finds a hit within one line of a document's text, keeping
// of each line only the bytes a hit could still start in; for several
// words, it follows the query over all the document's lines.
class KeywordInLines final : public DocumentTextSink {
 public:
  explicit KeywordInLines(const Matcher& matcher) : finder_(matcher) {
    if (const CompiledWords* words = WordsOf(matcher)) words_.emplace(*words);
  }

  bool Text(std::string_view piece) override {
    if (answer_ != Truth::kUnknown) return false;
    if (words_) {
      line_.append(piece);
      return true;
    }
    if (finder_.Feed(piece) == LineHitFinder::npos) return true;
    answer_ = Truth::kTrue;
    return false;
  }

  // A pattern decides at the line's end, and so does a query of words; the
  // next piece then reads no further.
  void LineEnd() override {
    if (answer_ != Truth::kUnknown) return;
    if (words_) {
      answer_ = words_->Line(line_);
      line_.clear();
      return;
    }
    if (finder_.EndLine() != LineHitFinder::npos) answer_ = Truth::kTrue;
    finder_.NewLine();
  }

  // Found: the document holds what is looked for (its last line ended).
  bool Found() {
    if (answer_ == Truth::kUnknown) {
      if (words_) {
        if (!line_.empty()) answer_ = words_->Line(line_);
        if (answer_ == Truth::kUnknown) answer_ = words_->End();
      } else if (finder_.EndLine() != LineHitFinder::npos) {
        answer_ = Truth::kTrue;
      }
    }
    return answer_ == Truth::kTrue;
  }

 private:
  LineHitFinder finder_;
  std::optional<WordsInText> words_;
  std::string line_;
  Truth answer_ = Truth::kUnknown;
};

class DocumentScanner final : public ContentScanner {
 public:
  DocumentScanner(std::shared_ptr<const Matcher> matcher, std::unique_ptr<ContentScanner> bytes,
                  platform::StopFlags stop)
      : matcher_(std::move(matcher)), bytes_(std::move(bytes)), stop_(stop) {}

  bool CanMatch() const override { return bytes_->CanMatch(); }

  void Reset() override {
    bytes_->Reset();
    mode_ = Mode::kFirst;
    unreadable_ = false;
    kept_kind_ = KeptKind::kZip;
    kept_.clear();
    kept_size_ = 0;
    bytes_verdict_ = Verdict::kNeedMore;
    marker_tail_.clear();
    scanned_ = 0;
  }

  char* FillArea() override {
    switch (mode_) {
      case Mode::kKeeping:
        return kept_.back().get() + last_fill_;
      case Mode::kOle:
        if (bytes_verdict_ != Verdict::kNeedMore) return scratch_.data();
        return bytes_->FillArea();
      case Mode::kFirst:
      case Mode::kBytes:
        break;
    }
    return bytes_->FillArea();
  }

  std::size_t FillCapacity() const override {
    switch (mode_) {
      case Mode::kKeeping:
        return kFragmentBytes - last_fill_;
      case Mode::kOle:
        if (bytes_verdict_ != Verdict::kNeedMore) return scratch_.size();
        return bytes_->FillCapacity();
      case Mode::kFirst:
      case Mode::kBytes:
        break;
    }
    return bytes_->FillCapacity();
  }

  Verdict Consume(std::size_t count) override {
    switch (mode_) {
      case Mode::kFirst:
        return ConsumeFirst(count);
      case Mode::kKeeping:
        return Keep(count);
      case Mode::kOle:
        return ConsumeOle(count);
      case Mode::kBytes:
        break;
    }
    return bytes_->Consume(count);
  }

  Verdict Finish() override {
    switch (mode_) {
      case Mode::kKeeping:
        return FinishDocument();
      case Mode::kOle:
        if (marker_tail_.find(kEncryptedPackage) != std::string::npos) unreadable_ = true;
        if (bytes_verdict_ != Verdict::kNeedMore) return bytes_verdict_;
        break;
      case Mode::kFirst:
      case Mode::kBytes:
        break;
    }
    return bytes_->Finish();
  }

  bool Unreadable() const override { return unreadable_; }

 private:
  enum class Mode { kFirst, kBytes, kKeeping, kOle };

  // The zip is kept in fragments: no copy as it grows, and libzip reads it
  // where it lies.
  static constexpr std::size_t kFragmentBytes = 1 << 20;

  Verdict ConsumeFirst(std::size_t count) {
    const std::string_view first(bytes_->FillArea(), count);
    // An OLE file is kept where the reader can read an old Office file's
    // text; without it, its bytes are searched as they come.
    kept_kind_ = first.starts_with(kZipSignature)          ? KeptKind::kZip
                 : !PdfSupported()                         ? KeptKind::kNone
                 : LooksLikePdf(first)                     ? KeptKind::kPdf
                 : LooksLikeOle(first)                     ? KeptKind::kOle
                                                           : KeptKind::kNone;
    if (kept_kind_ != KeptKind::kNone) {
      mode_ = Mode::kKeeping;
      NewFragment();
      std::memcpy(kept_.back().get(), first.data(), count);
      return Keep(count);
    }
    if (first.starts_with(kOleSignature)) {
      mode_ = Mode::kOle;
      return ConsumeOle(count);
    }
    mode_ = Mode::kBytes;
    return bytes_->Consume(count);
  }

  // NewFragment adds a fragment, its bytes left as they are: a small
  // document touches only what it fills.
  void NewFragment() {
    kept_.emplace_back(new char[kFragmentBytes]);
    last_fill_ = 0;
  }

  Verdict Keep(std::size_t count) {
    last_fill_ += count;
    kept_size_ += count;
    if (kept_size_ > kMostDocumentBytes) {
      // Too large to keep: searched as bytes from here on, and counted.
      unreadable_ = true;
      mode_ = Mode::kBytes;
      return SearchKeptBytes();
    }
    if (last_fill_ == kFragmentBytes) NewFragment();
    return Verdict::kNeedMore;
  }

  // ConsumeOle searches an OLE file's bytes and, until its end or until the
  // bytes hold the keyword, looks for the stream of an encrypted document.
  Verdict ConsumeOle(std::size_t count) {
    const char* area = FillArea();
    if (scanned_ < kMostDocumentBytes) {
      marker_tail_.append(area, count);
      if (marker_tail_.find(kEncryptedPackage) != std::string::npos) {
        unreadable_ = true;
        scanned_ = kMostDocumentBytes;  // seen: no need to look further
      } else {
        scanned_ += count;
        marker_tail_.erase(
            0, marker_tail_.size() - std::min(marker_tail_.size(), kEncryptedPackage.size() - 1));
      }
    }
    if (bytes_verdict_ == Verdict::kNeedMore) {
      bytes_verdict_ = bytes_->Consume(count);
      if (bytes_verdict_ == Verdict::kFound) return Verdict::kFound;
      if (bytes_verdict_ == Verdict::kNoHit) scratch_.resize(64 * 1024);
    }
    // With the verdict of the bytes known, reading goes on only to look
    // for the encrypted stream.
    if (bytes_verdict_ == Verdict::kNoHit && (unreadable_ || scanned_ >= kMostDocumentBytes)) {
      return Verdict::kNoHit;
    }
    return Verdict::kNeedMore;
  }

  std::vector<std::string_view> Fragments() const {
    std::vector<std::string_view> fragments;
    fragments.reserve(kept_.size());
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      fragments.emplace_back(kept_[i].get(), i + 1 == kept_.size() ? last_fill_ : kFragmentBytes);
    }
    return fragments;
  }

  Verdict FinishDocument() {
    const std::vector<std::string_view> fragments = Fragments();
    KeywordInLines lines(*matcher_);
    if (kept_kind_ == KeptKind::kPdf) return FinishPdf(fragments, lines);
    if (kept_kind_ == KeptKind::kOle) return FinishOle(fragments, lines);
    switch (ReadDocumentText(fragments, lines, stop_)) {
      case DocumentRead::kCut:
      case DocumentRead::kRead:
        Release();
        return lines.Found() ? Verdict::kFound : Verdict::kNoHit;
      case DocumentRead::kStopped:
        Release();
        return Verdict::kNoHit;
      case DocumentRead::kUnreadable:
        unreadable_ = true;
        break;
      case DocumentRead::kNotDocument:
        break;
    }
    return FinishAsBytes();
  }

  // FinishPdf searches a PDF's text, line by line; one that cannot be read
  // is searched as bytes, and counted.
  Verdict FinishPdf(const std::vector<std::string_view>& fragments, KeywordInLines& lines) {
    bool found = false;
    const PdfRead read = ReadPdfText(
        fragments, [&](std::uint32_t, std::string_view line) { return TakeLine(lines, line, &found); },
        stop_);
    if (read != PdfRead::kUnreadable || found) return Read(found);
    unreadable_ = true;
    return FinishAsBytes();
  }

  // FinishOle searches an old Office file's text, line by line. An
  // encrypted Office Open XML package, an old Office file that cannot be
  // read, and a compound file cut short are searched as bytes and counted;
  // any other OLE file is searched as bytes.
  Verdict FinishOle(const std::vector<std::string_view>& fragments, KeywordInLines& lines) {
    const OleContent content = OleContentOf(fragments);
    if (content == OleContent::kEncryptedPackage) return FinishEncryptedPackage(fragments, lines);
    if (content == OleContent::kOffice) {
      bool found = false;
      const PdfRead read = ReadOleText(
          fragments,
          [&](const LinePlace&, std::string_view line) { return TakeLine(lines, line, &found); },
          stop_);
      if (read != PdfRead::kUnreadable || found) return Read(found);
    }
    unreadable_ = content != OleContent::kOther;
    return FinishAsBytes();
  }

  // FinishEncryptedPackage searches the text of an encrypted Office Open
  // XML file whose package the reader process could decrypt (the default
  // password) as that of any document; one it could not, and a package
  // that is no readable document, are searched as bytes and counted.
  Verdict FinishEncryptedPackage(const std::vector<std::string_view>& fragments,
                                 KeywordInLines& lines) {
    std::vector<std::string> package;
    const PdfRead decrypted = ReadDecryptedPackage(fragments, &package, stop_);
    if (decrypted == PdfRead::kStopped) return Read(false);
    if (decrypted == PdfRead::kRead) {
      const std::vector<std::string_view> zip(package.begin(), package.end());
      switch (ReadDocumentText(zip, lines, stop_)) {
        case DocumentRead::kCut:
        case DocumentRead::kRead:
          return Read(lines.Found());
        case DocumentRead::kStopped:
          return Read(false);
        case DocumentRead::kUnreadable:
        case DocumentRead::kNotDocument:
          break;
      }
    }
    unreadable_ = true;
    return FinishAsBytes();
  }

  // TakeLine looks for the keyword in a line the reader process read, and
  // is false (the reading ends) once it is found.
  static bool TakeLine(KeywordInLines& lines, std::string_view line, bool* found) {
    lines.Text(line);
    lines.LineEnd();
    *found = lines.Found();
    return !*found;
  }
  // Read is the verdict of a file whose text was read to its end or to its
  // hit: what was kept of it is let go.
  Verdict Read(bool found) {
    Release();
    return found ? Verdict::kFound : Verdict::kNoHit;
  }
  // FinishAsBytes searches what is kept of the file as bytes, to its end.
  Verdict FinishAsBytes() {
    mode_ = Mode::kBytes;
    const Verdict verdict = SearchKeptBytes();
    return verdict == Verdict::kNeedMore ? bytes_->Finish() : verdict;
  }

  // SearchKeptBytes hands what was kept to the byte scanner, then lets it go.
  Verdict SearchKeptBytes() {
    Verdict verdict = Verdict::kNeedMore;
    for (std::size_t i = 0; i < kept_.size() && verdict == Verdict::kNeedMore; ++i) {
      const std::size_t size = i + 1 == kept_.size() ? last_fill_ : kFragmentBytes;
      for (std::size_t done = 0; done < size && verdict == Verdict::kNeedMore;) {
        const std::size_t step = std::min(size - done, bytes_->FillCapacity());
        std::memcpy(bytes_->FillArea(), kept_[i].get() + done, step);
        done += step;
        verdict = bytes_->Consume(step);
      }
    }
    Release();
    return verdict;
  }

  void Release() {
    kept_.clear();
    kept_.shrink_to_fit();
    kept_size_ = 0;
    last_fill_ = 0;
  }

  const std::shared_ptr<const Matcher> matcher_;
  const std::unique_ptr<ContentScanner> bytes_;
  const platform::StopFlags stop_;
  Mode mode_ = Mode::kFirst;
  bool unreadable_ = false;
  // What the file kept is.
  enum class KeptKind { kNone, kZip, kPdf, kOle };
  KeptKind kept_kind_ = KeptKind::kZip;
  // A zip being kept: its fragments, the fill of the last one, in all.
  std::vector<std::unique_ptr<char[]>> kept_;
  std::size_t last_fill_ = 0;
  std::uint64_t kept_size_ = 0;
  // An OLE file: the verdict of its bytes, the end of what was looked at
  // for the encrypted stream, and where reading goes once the bytes are
  // decided.
  Verdict bytes_verdict_ = Verdict::kNeedMore;
  std::string marker_tail_;
  std::uint64_t scanned_ = 0;
  std::vector<char> scratch_;
};

}  // namespace

bool DocumentsSupported() { return true; }

void PrepareDocumentReading() { LoadDocumentReader(); }

std::unique_ptr<ContentScanner> MakeDocumentScanner(std::shared_ptr<const Matcher> matcher,
                                                    std::unique_ptr<ContentScanner> bytes,
                                                    platform::StopFlags stop) {
  return std::make_unique<DocumentScanner>(std::move(matcher), std::move(bytes), stop);
}

}  // namespace kw
