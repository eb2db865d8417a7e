// part_text_reader.h: what the readers of every document format share as
// they turn a part's elements into a DocumentTextSink's lines.
//
// A PartTextReader keeps, for each open element, whether text directly
// inside it counts (holds_text_: a format's Start pushes, End pops), hands
// that text to the sink, names places, and remembers that the sink asked
// for no more (Cut). DrawingML's text (a:p paragraphs of a:t runs, a:br
// line breaks) is read alike wherever it stands: slides, charts' titles,
// SmartArt, shapes in a Word document.
//
// Errors: none of its own; what the sink throws passes.
//
// Threads: one reader belongs to one parse on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/content/documents/document_text.h"
#include "search/content/documents/document_xml.h"

namespace kw {

class PartTextReader : public ElementReader {
 public:
  explicit PartTextReader(DocumentTextSink& sink) : sink_(sink), places_(sink.WantsPlaces()) {}

  bool Cut() const override { return cut_; }
  void Characters(std::string_view piece) override {
    if (!holds_text_.empty() && holds_text_.back()) Text(piece);
  }

 protected:
  ~PartTextReader() = default;

  void Text(std::string_view piece) {
    if (cut_ || piece.empty()) return;
    if (!sink_.Text(piece)) cut_ = true;
  }

  void Place(LinePlace where) {
    place_.where = std::move(where);
    place_.shared_string = DocumentPlace::kNoSharedString;
    sink_.Place(place_);
  }

  // DrawingStart: a DrawingML element begins; true where the text directly
  // inside it counts.
  bool DrawingStart(std::string_view local) {
    if (local == "br") sink_.LineEnd();
    return local == "t";
  }
  // DrawingEnd: a DrawingML element ends.
  void DrawingEnd(std::string_view local) {
    if (local == "p") sink_.LineEnd();
  }

  DocumentTextSink& sink_;
  const bool places_;
  // One entry per open element: whether text directly inside it counts.
  std::vector<bool> holds_text_;
  bool cut_ = false;
  // What was last named.
  DocumentPlace place_;
};

}  // namespace kw
