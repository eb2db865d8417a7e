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

// LabelOf names the lines of a part that is not the body ("页眉"); the
// body's paragraphs are named by their numbers.
std::string LabelOf(std::string_view part) {
  struct Named {
    std::string_view start;
    std::string_view label;
  };
  static constexpr std::array<Named, 5> kWordParts = {{
      {"word/header", "页眉"},
      {"word/footer", "页脚"},
      {"word/footnotes", "脚注"},
      {"word/endnotes", "尾注"},
      {"word/comments", "批注"},
  }};
  for (const Named& named : kWordParts) {
    if (StartsWithIgnoringAsciiCase(part, named.start)) return std::string(named.label);
  }
  return {};
}

// WordReader turns a Word part's paragraphs into lines: a paragraph's runs
// joined, a tab "\t", a line break ending a line within the paragraph.
class WordReader final : public PartTextReader {
 public:
  WordReader(DocumentTextSink& sink, bool body, std::string label)
      : PartTextReader(sink), body_(body), label_(std::move(label)) {}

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
      Place(++paragraphs_, {});
    } else {
      Place(0, label_);
    }
  }

  const bool body_;
  const std::string label_;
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
    WordReader reader(sink, StartsWithIgnoringAsciiCase(part, "word/document"), LabelOf(part));
    const DocumentRead read = package.ReadText(index, reader, sink, stop);
    if (read != DocumentRead::kRead) return read;
  }
  std::vector<bool> done(entries);
  const DocumentRead read = ReadChartsAndDiagrams(package, "word/", "SmartArt", done, sink, stop);
  if (read != DocumentRead::kRead) return read;
  return ReadEmbeddedDocuments(package, "word/embeddings/", sink, stop);
}

}  // namespace

const DocumentFormat kWordFormat = {"Word", &ClaimsWord, &ReadWord};

}  // namespace kw
