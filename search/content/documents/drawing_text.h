// drawing_text.h: the text that the Office formats draw alike, for Word,
// Excel and PowerPoint (document_format.h): DrawingML's paragraphs (a
// slide, a notes page, a slide master or layout, a SmartArt's data) and
// charts.
//
// ReadDrawingPart reads a part of DrawingML paragraphs, each a line placed
// at `place`. In a master or layout (`kind` kMaster) a placeholder's text
// is the prompt the office program shows only while editing the master
// ("Click to edit the title text format", "Footer", "<footer>") and is not
// read: the slides hold their own titles and footers, and what the master
// draws on every slide is its other shapes' text (a company's name, a
// "Confidential" box), read once for the presentation.
//
// ReadChartPart reads a chart's titles (its own and its axes'), its series'
// names and its categories, each a line placed at kChart; its values and
// the formulas that fetch them are no text.
//
// Errors: Package::ReadText's (document_package.h).
//
// Threads: as the package's.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "search/content/documents/document_package.h"
#include "search/content/documents/document_text.h"

namespace kw {

enum class DrawingKind { kSlide, kMaster };

DocumentRead ReadDrawingPart(Package& package, zip_uint64_t index, DrawingKind kind,
                             LinePlace place, DocumentTextSink& sink, platform::StopFlags stop);

DocumentRead ReadChartPart(Package& package, zip_uint64_t index, DocumentTextSink& sink,
                           platform::StopFlags stop);

// IsChartPart: "<folder>charts/chartN.xml" ("ppt/", "word/", "xl/").
bool IsChartPart(std::string_view part, std::string_view folder);
// IsDiagramDataPart: "<folder>diagrams/dataN.xml", a SmartArt's text.
bool IsDiagramDataPart(std::string_view part, std::string_view folder);

// ReadChartsAndDiagrams reads, in the zip's order, the charts and the
// SmartArt data parts under `folder` whose entries are not marked in
// `done` (and marks them): a SmartArt's lines placed at `diagram_place`.
DocumentRead ReadChartsAndDiagrams(Package& package, std::string_view folder,
                                   const LinePlace& diagram_place, std::vector<bool>& done,
                                   DocumentTextSink& sink, platform::StopFlags stop);

}  // namespace kw
