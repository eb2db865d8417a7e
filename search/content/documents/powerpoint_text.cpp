// PowerPoint's presentations (.pptx, .pptm, .ppsx, .potx): the paragraphs
// of every slide and notes page in the presentation's order, of the slide
// masters and layouts, of charts and SmartArt, and the embedded documents,
// each a line (document_text.h).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "search/content/documents/document_format.h"
#include "search/content/documents/drawing_text.h"

namespace kw {

namespace {

// SlideListReader reads the relationship ids of a presentation's slides,
// in the presentation's order: at most `most`, as many as the zip has
// entries (a hostile list of millions would only cost memory).
class SlideListReader final : public ElementReader {
 public:
  explicit SlideListReader(std::size_t most) : most_(most) {}
  const std::vector<std::string>& Ids() const { return ids_; }

  void Start(const XML_Char* name, const XML_Char** attributes) override {
    if (ids_.size() >= most_ || Split(name).local != "sldId") return;
    // The relationship's id, not the slide's own "id".
    const XML_Char* id = RelationshipId(attributes);
    if (id != nullptr) ids_.emplace_back(id);
  }

 private:
  const std::size_t most_;
  std::vector<std::string> ids_;
};

// A slide as the presentation lists it: its part, and the parts it relates
// to (its notes page, its SmartArt's data, its charts), in its
// relationships' order.
struct ListedSlide {
  std::string part;
  std::uint64_t number;  // its place in the list, counted from 1
  std::vector<std::string> related;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// ListSlides finds the slides in the presentation's order, through the
// slide list of presentation.xml and the relationships; a part missing or
// broken here only costs that order (the slides are then read in the zip's
// order), and a slide listed twice is read once.
DocumentRead ListSlides(Package& package, std::vector<ListedSlide>* slides,
                        platform::StopFlags stop) {
  SlideListReader list(static_cast<std::size_t>(package.Entries()));
  RelationshipReader slide_targets;
  DocumentRead read = package.ParseNamed("ppt/presentation.xml", list, stop);
  if (read == DocumentRead::kRead) {
    read = package.ParseNamed("ppt/_rels/presentation.xml.rels", slide_targets, stop);
  }
  if (read == DocumentRead::kStopped) return read;
  if (read != DocumentRead::kRead) return DocumentRead::kRead;
  std::unordered_map<std::string, std::string> targets;
  for (const auto& [id, target] : slide_targets.Targets()) targets.emplace(id, target);
  std::unordered_set<std::string> listed;
  std::uint64_t number = 0;
  for (const std::string& id : list.Ids()) {
    ++number;
    const auto target = targets.find(id);
    if (target == targets.end()) continue;
    ListedSlide slide{ResolveTarget("ppt/", target->second), number, {}};
    if (!package.Find(slide.part) || !listed.insert(Lower(slide.part)).second) continue;
    RelationshipReader related;
    read = package.ParseNamed(RelationshipsOf(slide.part), related, stop);
    if (read == DocumentRead::kStopped) return read;
    const std::string folder = FolderOf(slide.part);
    for (const auto& [related_id, related_target] : related.Targets()) {
      slide.related.push_back(ResolveTarget(folder, related_target));
    }
    slides->push_back(std::move(slide));
  }
  return stop.Raised() ? DocumentRead::kStopped : DocumentRead::kRead;
}

LinePlace SlidePlace(std::uint64_t number) { return {PlaceKind::kSlide, number}; }
LinePlace NotesPlace(std::uint64_t number) { return {PlaceKind::kNotes, number}; }

bool ClaimsPowerPoint(Package& package) {
  return package.Has("[Content_Types].xml") && package.Has("ppt/presentation.xml");
}

// The slides in the presentation's order, each followed by its notes page,
// its SmartArt (placed on the slide) and its charts; then the slides and
// notes pages it does not list, in the zip's order and numbered by their
// names; then the masters and layouts (placed at kMaster), the charts and
// SmartArt no slide names, and the embedded documents.
DocumentRead ReadPowerPoint(Package& package, DocumentTextSink& sink, platform::StopFlags stop) {
  const zip_uint64_t entries = package.Entries();
  std::vector<bool> done(entries);
  std::vector<ListedSlide> slides;
  DocumentRead read = ListSlides(package, &slides, stop);
  if (read != DocumentRead::kRead) return read;
  // take marks the part `name` read and gives its index, where it is there
  // and not read yet.
  const auto take = [&](std::string_view name) -> std::optional<zip_uint64_t> {
    const std::optional<zip_uint64_t> index = package.Find(name);
    if (!index || *index >= entries || done[*index]) return std::nullopt;
    done[*index] = true;
    return index;
  };
  for (const ListedSlide& slide : slides) {
    const std::uint64_t number = slide.number;
    if (!InFolder(slide.part, "ppt/slides/")) continue;
    const std::optional<zip_uint64_t> index = take(slide.part);
    if (!index) continue;
    read = ReadDrawingPart(package, *index, DrawingKind::kSlide, SlidePlace(number), sink, stop);
    if (read != DocumentRead::kRead) return read;
    for (const std::string& part : slide.related) {
      const bool notes = InFolder(part, "ppt/notesSlides/");
      const bool diagram = IsDiagramDataPart(part, "ppt/");
      const bool chart = IsChartPart(part, "ppt/");
      if (!notes && !diagram && !chart) continue;
      const std::optional<zip_uint64_t> related = take(part);
      if (!related) continue;
      read = chart ? ReadChartPart(package, *related, sink, stop)
                   : ReadDrawingPart(package, *related, DrawingKind::kSlide,
                                     notes ? NotesPlace(number) : SlidePlace(number), sink, stop);
      if (read != DocumentRead::kRead) return read;
    }
  }
  for (const std::string_view folder :
       {"ppt/slides/", "ppt/notesSlides/", "ppt/slideMasters/", "ppt/slideLayouts/"}) {
    const bool master = folder == "ppt/slideMasters/" || folder == "ppt/slideLayouts/";
    for (zip_uint64_t index = 0; index < entries; ++index) {
      if (done[index]) continue;
      const char* name = package.Name(index);
      if (name == nullptr || !InFolder(name, folder)) continue;
      done[index] = true;
      LinePlace place = master                        ? LinePlace{PlaceKind::kMaster}
                        : folder == "ppt/slides/"     ? SlidePlace(NumberOf(name))
                                                      : NotesPlace(NumberOf(name));
      read = ReadDrawingPart(package, index, master ? DrawingKind::kMaster : DrawingKind::kSlide,
                             std::move(place), sink, stop);
      if (read != DocumentRead::kRead) return read;
    }
  }
  read = ReadChartsAndDiagrams(package, "ppt/", {PlaceKind::kSmartArt}, done, sink, stop);
  if (read != DocumentRead::kRead) return read;
  return ReadEmbeddedDocuments(package, "ppt/embeddings/", sink, stop);
}

}  // namespace

const DocumentFormat kPowerPointFormat = {"PowerPoint", &ClaimsPowerPoint, &ReadPowerPoint};

}  // namespace kw
