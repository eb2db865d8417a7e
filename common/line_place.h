// line_place.h: where a matching line stands, as the search hands it on.
//
// The search names a line's place by what it is (a line's number, a page,
// a slide, a document's header, a cell's name as the workbook writes it),
// never in words: the words a person reads are the caller's, written once
// in PlaceLabel (place_labels.h), which the window and the command line
// both use. The reader process hands the same value across its socket
// (reader_protocol.h), so a place means the same on both sides.
//
//   kw::LinePlace place{kw::PlaceKind::kSlide, 3};
//   place.members = "decks.zip:";   // the archive members that hold it
//   kw::PlaceLabel(place);          // "decks.zip:第 3 张幻灯片"
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kw {

// PlaceKind is what a place is. Its values go across the reader's socket:
// a new kind takes a new value, none is renumbered.
enum class PlaceKind : std::uint8_t {
  kLine = 0,       // a text's line or a body paragraph, by its number
  kNamed = 1,      // a name as the document writes it: a cell ("Sheet1!B3")
  kSheetName = 2,  // a sheet's or table's own name
  kHeader = 3,
  kFooter = 4,
  kFootnote = 5,
  kEndnote = 6,
  kComment = 7,
  kTextBox = 8,
  kSlide = 9,  // a slide's text, by the slide's number
  kNotes = 10,  // a slide's notes page, by the slide's number
  kMaster = 11,
  kChart = 12,
  kEmbedded = 13,  // a document embedded in the one that shows it
  kPage = 14,      // a PDF's page, by its number
  kSmartArt = 15,  // a SmartArt diagram that no slide or page names
  kSharedString = 16,  // a workbook's shared string no cell shows, by its number
};
inline constexpr std::uint8_t kLastPlaceKind = 16;

// LinePlace is one line's place: its kind, the number that goes with it
// (kLine, kSlide, kNotes, kPage, kSharedString), the name (kNamed), and `members`, the
// archive members that hold the document, outermost first, each followed
// by the mark that joins it to what it holds (":" before a line's own
// place, "/" before a member of an archive member); empty outside an
// archive.
struct LinePlace {
  LinePlace() = default;
  LinePlace(PlaceKind kind_of, std::uint64_t number_of = 0, std::string name_of = {},
            std::string members_of = {})
      : kind(kind_of),
        number(number_of),
        name(std::move(name_of)),
        members(std::move(members_of)) {}

  PlaceKind kind = PlaceKind::kLine;
  std::uint64_t number = 0;
  std::string name;
  std::string members;

  friend bool operator==(const LinePlace&, const LinePlace&) = default;
};

}  // namespace kw
