// Word's documents (.docx, .docm, .dotx): the paragraphs of the body, the
// headers and footers, the footnotes, endnotes and comments, the charts and
// SmartArt, and the embedded documents, each a line (document_text.h).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_case.h"
#include "search/content/documents/document_format.h"
#include "search/content/documents/drawing_text.h"
#include "search/content/documents/part_text_reader.h"

namespace kw {

namespace {

bool IsWordTextPart(std::string_view part) {
  return InFolder(part, "word/",
                  {"document", "header", "footer", "footnotes", "endnotes", "comments"});
}

// PlaceOf is the place of the lines of a part that is not the body (a
// header); the body's paragraphs are placed by their numbers.
LinePlace PlaceOf(std::string_view part) {
  struct Named {
    std::string_view start;
    PlaceKind kind;
  };
  static constexpr std::array<Named, 5> kWordParts = {{
      {"word/header", PlaceKind::kHeader},
      {"word/footer", PlaceKind::kFooter},
      {"word/footnotes", PlaceKind::kFootnote},
      {"word/endnotes", PlaceKind::kEndnote},
      {"word/comments", PlaceKind::kComment},
  }};
  for (const Named& named : kWordParts) {
    if (StartsWithIgnoringAsciiCase(part, named.start)) return {named.kind};
  }
  return {};
}

// WordReader turns a Word part's paragraphs into lines: a paragraph's runs
// joined, a tab "\t", a line break ending a line within the paragraph.
class WordReader final : public PartTextReader {
 public:
  WordReader(DocumentTextSink& sink, bool body, LinePlace place)
      : PartTextReader(sink), body_(body), part_place_(std::move(place)) {}

  void Start(const XML_Char* element, const XML_Char** /*attributes*/) override {
    const Name name = Split(element, places_);
    const std::string_view local = name.local;
    bool holds_text = false;
    switch (name.family) {
      case Family::kWord:
        if (local == "t") holds_text = true;
        if (local == "r") ++in_run_;
        if (in_run_ > 0 && local == "tab") Text("\t");
        if (in_run_ > 0 && (local == "br" || local == "cr")) sink_.LineEnd();
        if (places_ && local == "p") ParagraphPlace();
        break;
      case Family::kDrawing:
        holds_text = DrawingStart(local);
        if (places_ && local == "p") ParagraphPlace();
        break;
      default:
        break;
    }
    holds_text_.push_back(holds_text);
  }

  void End(const XML_Char* element) override {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const Name name = Split(element, places_);
    if (name.family == Family::kWord) {
      if (name.local == "p") sink_.LineEnd();
      if (name.local == "r" && in_run_ > 0) --in_run_;
    } else if (name.family == Family::kDrawing) {
      DrawingEnd(name.local);
    }
  }

 private:
  void ParagraphPlace() {
    if (body_) {
      Place({PlaceKind::kLine, ++paragraphs_});
    } else {
      Place(part_place_);
    }
  }

  const bool body_;
  const LinePlace part_place_;
  int in_run_ = 0;
  std::uint64_t paragraphs_ = 0;
};

bool ClaimsWord(Package& package) {
  return package.Has("[Content_Types].xml") && package.Has("word/document.xml");
}

// The text parts in the zip's order, then the charts and SmartArt, then the
// embedded documents.
DocumentRead ReadWord(Package& package, DocumentTextSink& sink, platform::StopFlags stop) {
  const zip_uint64_t entries = package.Entries();
  for (zip_uint64_t index = 0; index < entries; ++index) {
    const char* part = package.Name(index);
    if (part == nullptr || !IsWordTextPart(part)) continue;
    WordReader reader(sink, StartsWithIgnoringAsciiCase(part, "word/document"), PlaceOf(part));
    const DocumentRead read = package.ReadText(index, reader, sink, stop);
    if (read != DocumentRead::kRead) return read;
  }
  std::vector<bool> done(entries);
  const DocumentRead read = ReadChartsAndDiagrams(package, "word/", {PlaceKind::kSmartArt}, done, sink, stop);
  if (read != DocumentRead::kRead) return read;
  return ReadEmbeddedDocuments(package, "word/embeddings/", sink, stop);
}

}  // namespace

const DocumentFormat kWordFormat = {"Word", &ClaimsWord, &ReadWord};

}  // namespace kw
