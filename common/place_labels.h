// place_labels.h: the words that name a matching line's place.
//
// PlaceLabel is the one place those words stand; the window's log and
// preview, its exports and the command line's `PATH:PLACE:TEXT` all show
// a place through it, so every front end names a place alike. The search
// itself never writes them (line_place.h).
//
//   kw::PlaceLabel({kw::PlaceKind::kLine, 12});   // "12"
//   kw::PlaceLabel({kw::PlaceKind::kPage, 3});    // "第 3 页"
#pragma once

#include <string>

#include "common/line_place.h"

namespace kw {

// PlaceLabel is `place` as a person reads it: its members, then a line's
// number, a name as it stands (the number where it has none), or the
// kind's words ("页眉", "第 3 张幻灯片"). Never empty.
std::string PlaceLabel(const LinePlace& place);
// AppendPlaceLabel appends PlaceLabel(place) to *out: a writer of many
// lines builds each in one string.
void AppendPlaceLabel(const LinePlace& place, std::string* out);

}  // namespace kw
