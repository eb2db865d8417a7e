#include "search/content/documents/drawing_text.h"

#include <string_view>
#include <utility>
#include <vector>

#include "search/content/documents/part_text_reader.h"

namespace kw {

namespace {

// DrawingReader turns DrawingML paragraphs into lines, passing over the
// placeholders of a master or layout.
class DrawingReader final : public PartTextReader {
 public:
  DrawingReader(DocumentTextSink& sink, DrawingKind kind, LinePlace place)
      : PartTextReader(sink), master_(kind == DrawingKind::kMaster), place_of_paragraphs_(std::move(place)) {}

  void Start(const XML_Char* element, const XML_Char** /*attributes*/) override {
    const Name name = Split(element, places_);
    bool holds_text = false;
    if (name.family == Family::kDrawing && !prompt_) {
      holds_text = DrawingStart(name.local);
      if (places_ && name.local == "p") Place(place_of_paragraphs_);
    } else if (master_ && name.family == Family::kPresentation) {
      if (name.local == "sp") {
        ++shapes_;
      } else if (name.local == "ph" && shapes_ > 0) {
        prompt_ = true;
      }
    }
    holds_text_.push_back(holds_text);
  }

  void End(const XML_Char* element) override {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const Name name = Split(element, places_);
    if (name.family == Family::kDrawing && !prompt_) {
      DrawingEnd(name.local);
    } else if (master_ && name.family == Family::kPresentation && name.local == "sp" &&
               shapes_ > 0) {
      --shapes_;
      prompt_ = false;
    }
  }

 private:
  const bool master_;
  const LinePlace place_of_paragraphs_;
  // The shapes open, and whether the innermost is a placeholder whose text
  // is a prompt.
  int shapes_ = 0;
  bool prompt_ = false;
};

// ChartReader turns a chart's titles, series' names and categories into
// lines: the cached text of a title or name (c:tx) and of a category
// (c:cat), a point (c:pt) a line; rich titles are DrawingML paragraphs.
class ChartReader final : public PartTextReader {
 public:
  explicit ChartReader(DocumentTextSink& sink) : PartTextReader(sink) {}

  void Start(const XML_Char* element, const XML_Char** /*attributes*/) override {
    const Name name = Split(element, places_);
    bool holds_text = false;
    if (name.family == Family::kDrawing) {
      holds_text = DrawingStart(name.local);
      if (places_ && name.local == "p") Place({PlaceKind::kChart});
    } else if (name.family == Family::kChart) {
      if (name.local == "tx" || name.local == "cat") ++named_;
      if (name.local == "v" && named_ > 0) {
        holds_text = true;
        if (places_) Place({PlaceKind::kChart});
      }
    }
    holds_text_.push_back(holds_text);
  }

  void End(const XML_Char* element) override {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const Name name = Split(element, places_);
    if (name.family == Family::kDrawing) {
      DrawingEnd(name.local);
    } else if (name.family == Family::kChart) {
      if ((name.local == "tx" || name.local == "cat") && named_ > 0) --named_;
      if (name.local == "v" && named_ > 0) sink_.LineEnd();
    }
  }

 private:
  // The names and categories open.
  int named_ = 0;
};

}  // namespace

DocumentRead ReadDrawingPart(Package& package, zip_uint64_t index, DrawingKind kind,
                             LinePlace place, DocumentTextSink& sink, platform::StopFlags stop) {
  DrawingReader reader(sink, kind, std::move(place));
  return package.ReadText(index, reader, sink, stop);
}

DocumentRead ReadChartPart(Package& package, zip_uint64_t index, DocumentTextSink& sink,
                           platform::StopFlags stop) {
  ChartReader reader(sink);
  return package.ReadText(index, reader, sink, stop);
}

bool IsChartPart(std::string_view part, std::string_view folder) {
  return InFolder(part, std::string(folder) + "charts/", {"chart"});
}

bool IsDiagramDataPart(std::string_view part, std::string_view folder) {
  return InFolder(part, std::string(folder) + "diagrams/", {"data"});
}

DocumentRead ReadChartsAndDiagrams(Package& package, std::string_view folder,
                                   const LinePlace& diagram_place, std::vector<bool>& done,
                                   DocumentTextSink& sink, platform::StopFlags stop) {
  const zip_uint64_t entries = package.Entries();
  for (zip_uint64_t index = 0; index < entries && index < done.size(); ++index) {
    if (done[index]) continue;
    const char* part = package.Name(index);
    if (part == nullptr) continue;
    DocumentRead read = DocumentRead::kRead;
    if (IsChartPart(part, folder)) {
      done[index] = true;
      read = ReadChartPart(package, index, sink, stop);
    } else if (IsDiagramDataPart(part, folder)) {
      done[index] = true;
      read = ReadDrawingPart(package, index, DrawingKind::kSlide, diagram_place, sink, stop);
    }
    if (read != DocumentRead::kRead) return read;
  }
  return DocumentRead::kRead;
}

}  // namespace kw
