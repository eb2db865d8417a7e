// PowerPoint's presentations (.pptx, .pptm, .ppsx, .potx): the paragraphs
// of every slide and notes page, each a line (document_text.h).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "search/content/documents/document_format.h"
#include "search/content/documents/part_text_reader.h"

namespace kw {

namespace {

bool IsSlideTextPart(std::string_view part) {
  return InFolder(part, "ppt/slides/") || InFolder(part, "ppt/notesSlides/");
}

// SlideListReader reads the relationship ids of a presentation's slides,
// in the presentation's order.
class SlideListReader final : public ElementReader {
 public:
  const std::vector<std::string>& Ids() const { return ids_; }

  void Start(const XML_Char* name, const XML_Char** attributes) override {
    if (Split(name).local != "sldId") return;
    // The relationship's id, not the slide's own "id".
    const XML_Char* id = RelationshipId(attributes);
    if (id != nullptr) ids_.emplace_back(id);
  }

 private:
  std::vector<std::string> ids_;
};

// The slides' and notes pages' numbers in the presentation's order.
struct Slides {
  std::vector<std::pair<std::string, std::uint64_t>> numbers;
};

// SlideNumber is the number of the slide a slide or notes part shows: its
// place in the presentation, or, where the presentation does not tell, the
// number of its name ("slide3.xml"), as the office programs write them.
std::uint64_t SlideNumber(const Slides& slides, std::string_view part) {
  for (const auto& [name, number] : slides.numbers) {
    if (EqualsIgnoringAsciiCase(name, part)) return number;
  }
  return NumberOf(part);
}

std::string LabelOf(const Slides& slides, std::string_view part) {
  if (StartsWithIgnoringAsciiCase(part, "ppt/slides/")) {
    return "第 " + std::to_string(SlideNumber(slides, part)) + " 张幻灯片";
  }
  return "备注页 " + std::to_string(SlideNumber(slides, part));
}

// SlideReader turns a slide's or notes page's paragraphs into lines.
class SlideReader final : public PartTextReader {
 public:
  SlideReader(DocumentTextSink& sink, std::string label)
      : PartTextReader(sink), label_(std::move(label)) {}

  void Start(const XML_Char* element, const XML_Char** /*attributes*/) override {
    const Name name = Split(element, places_);
    bool holds_text = false;
    if (name.family == Family::kDrawing) {
      holds_text = DrawingStart(name.local);
      if (places_ && name.local == "p") Place(0, label_);
    }
    holds_text_.push_back(holds_text);
  }

  void End(const XML_Char* element) override {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const Name name = Split(element, places_);
    if (name.family == Family::kDrawing) DrawingEnd(name.local);
  }

 private:
  const std::string label_;
};

// NumberSlides finds each slide's place in the presentation, and its notes
// page's, through the relationships; a part missing or broken here only
// costs those numbers.
DocumentRead NumberSlides(Package& package, Slides* slides, platform::StopFlags stop) {
  SlideListReader list;
  RelationshipReader slide_targets;
  if (package.ParseNamed("ppt/presentation.xml", list, stop) == DocumentRead::kRead &&
      package.ParseNamed("ppt/_rels/presentation.xml.rels", slide_targets, stop) ==
          DocumentRead::kRead) {
    std::uint64_t number = 0;
    for (const std::string& id : list.Ids()) {
      ++number;
      for (const auto& [target_id, target] : slide_targets.Targets()) {
        if (target_id != id) continue;
        const std::string slide = ResolveTarget("ppt/", target);
        slides->numbers.emplace_back(slide, number);
        // The slide's notes page, among the slide's relationships.
        const std::string folder = FolderOf(slide);
        RelationshipReader notes;
        const DocumentRead read = package.ParseNamed(RelationshipsOf(slide), notes, stop);
        if (read == DocumentRead::kStopped) return read;
        for (const auto& [notes_id, notes_target] : notes.Targets()) {
          const std::string part = ResolveTarget(folder, notes_target);
          if (StartsWithIgnoringAsciiCase(part, "ppt/notesSlides/")) {
            slides->numbers.emplace_back(part, number);
          }
        }
      }
    }
  }
  return stop.Raised() ? DocumentRead::kStopped : DocumentRead::kRead;
}

bool ClaimsPowerPoint(Package& package) {
  return package.Has("[Content_Types].xml") && package.Has("ppt/presentation.xml");
}

DocumentRead ReadPowerPoint(Package& package, DocumentTextSink& sink, platform::StopFlags stop) {
  std::vector<zip_uint64_t> parts;
  const zip_uint64_t entries = package.Entries();
  for (zip_uint64_t index = 0; index < entries; ++index) {
    const char* name = package.Name(index);
    if (name != nullptr && IsSlideTextPart(name)) parts.push_back(index);
  }
  Slides slides;
  if (sink.WantsPlaces()) {
    const DocumentRead read = NumberSlides(package, &slides, stop);
    if (read != DocumentRead::kRead) return read;
  }
  for (const zip_uint64_t index : parts) {
    const char* name = package.Name(index);
    if (name == nullptr) continue;
    SlideReader reader(sink, LabelOf(slides, name));
    const DocumentRead read = package.ReadText(index, reader, sink, stop);
    if (read != DocumentRead::kRead) return read;
  }
  return DocumentRead::kRead;
}

}  // namespace

const DocumentFormat kPowerPointFormat = {"PowerPoint", &ClaimsPowerPoint, &ReadPowerPoint};

}  // namespace kw
