// powerpoint_binary.h: the text of a PowerPoint 97-2003 presentation
// (.ppt, .pps, .pot, and WPS's .dps, the same format), from its
// "PowerPoint Document" stream.
//
// ReadPowerPointText walks the stream's records, into every container,
// and hands on the text of each TextCharsAtom (UTF-16LE) and TextBytesAtom
// (the low bytes of UTF-16), one line per paragraph (a text's CR) or line
// break (its vertical tab). Places: kSlide 3 for the text of the
// third slide in the presentation's order (the slide list's persist ids,
// found in the persist directory; where that does not tell, the stream's
// order, as PowerPoint and LibreOffice write them); kNotes 3 for the
// notes of the third slide
// (the slide its NotesAtom names, by its place in the document's slide
// list; a notes page that names none is the notes master's); kMaster for the
// masters' and the notes master's, but for their placeholders' (a shape
// with a PlaceholderAtom), whose text is the prompt PowerPoint shows only
// while the master is edited ("Click to edit the title text format"). The text of the
// document's slide list (SlideListWithText) goes to the slide that its
// SlidePersistAtom opens.
//
// Errors: kUnreadable for a record that runs past its container or the
// stream, or containers nested past reason. What was read before a fault
// has been handed on.
//
//   kw::reader::ReadPowerPointText(document, on_line);
#pragma once

#include <string_view>

#include "reader/office_text.h"

namespace kw::reader {

OfficeOutcome ReadPowerPointText(std::string_view document, const OfficeLine& on_line);

}  // namespace kw::reader
