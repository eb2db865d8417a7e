// window_layout.h: where the window's controls sit when the window is made
// larger than its designed size, the same in every front end.
//
// At the designed client size (917 x 599 at 96 pixels per inch, scaled as
// the form is) and below it, every control keeps the place the form
// description and the option column give it. Beyond it, by dx to the right
// and dy down:
//   - the results log grows by dx and dy, the status band under it moves
//     down by dy and grows by dx;
//   - the folder box grows by dx, and the folder picker at its end moves
//     right by dx;
//   - the button and every control of the option column move right by dx;
//   - every other control (the captions, the keyword and mask boxes) stays.
// So the log takes the room the window gains, and the controls right of it
// stay at the right edge. A front end keeps each control's place at the
// designed size and asks PlaceFor on every resize.
//
//   kw::ControlPlace place = kw::PlaceFor("Memo1", designed_place, dx, dy);
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "app/window/form_description.h"
#include "app/window/option_column.h"

namespace kw {

struct ControlPlace {
  int left;
  int top;
  int width;
  int height;
  friend bool operator==(const ControlPlace&, const ControlPlace&) = default;
};

// kOptionColumn is every control of the option column and the folder
// picker, in their tab order; a front end builds those it offers.
inline constexpr std::array<OptionPlace, 15> kOptionColumn = {
    kEncodingLabel, kEncodingBox,  kDocumentsBox,   kMatchingLinesBox, kExcludeLabel,
    kExcludeBox,    kFolderPickButton, kIgnoreCaseBox, kFoldWidthBox,  kFoldChineseBox,
    kWholeWordsBox, kRegexBox,     kSeveralWordsBox, kArchivesBox,  kPreviewBox};

// Growth is how a control follows a window larger than designed.
enum class Growth { kStays, kMovesRight, kGrowsWide, kGrowsWideAndTall, kMovesDownGrowsWide };

constexpr Growth GrowthOf(std::string_view name) {
  if (name == "Memo1") return Growth::kGrowsWideAndTall;
  if (name == kStatusBand.name) return Growth::kMovesDownGrowsWide;
  if (name == "Edit1") return Growth::kGrowsWide;
  if (name == "Button1") return Growth::kMovesRight;
  for (const OptionPlace& option : kOptionColumn) {
    if (name == option.name) return Growth::kMovesRight;
  }
  return Growth::kStays;
}

// Growth is the room a client area of `width` x `height` gains over the
// designed one of `designed_width` x `designed_height`; never below 0.
struct WindowGrowth {
  int dx;
  int dy;
};
constexpr WindowGrowth GrowthBeyond(int width, int height, int designed_width,
                                    int designed_height) {
  return {std::max(0, width - designed_width), std::max(0, height - designed_height)};
}

// PlaceFor is where the control `name`, at `designed` in a window of the
// designed size, sits in one grown by `growth`.
constexpr ControlPlace PlaceFor(std::string_view name, ControlPlace designed,
                                WindowGrowth growth) {
  ControlPlace place = designed;
  switch (GrowthOf(name)) {
    case Growth::kStays:
      break;
    case Growth::kMovesRight:
      place.left += growth.dx;
      break;
    case Growth::kGrowsWide:
      place.width += growth.dx;
      break;
    case Growth::kGrowsWideAndTall:
      place.width += growth.dx;
      place.height += growth.dy;
      break;
    case Growth::kMovesDownGrowsWide:
      place.top += growth.dy;
      place.width += growth.dx;
      break;
  }
  return place;
}

// PreviewPlaces is where the log and the preview pane sit with "预览" on:
// they share the log's place (as PlaceFor gives it), the log keeping its
// upper part, under it a row with the path and line on the left and the
// buttons "上一个" and "下一个" on the right, and under that the pane's text
// to the log's bottom. `unit` is the row's height (25 at 96 pixels per
// inch, scaled as the form is).
struct PreviewPlaces {
  ControlPlace log;
  ControlPlace header;
  ControlPlace previous;
  ControlPlace next;
  ControlPlace text;
};
constexpr PreviewPlaces PreviewPlacesIn(ControlPlace log, int unit) {
  const int gap = unit / 5;
  const int button = unit * 3;
  const int shared = std::max(0, log.height - unit - 2 * gap);
  const int upper = shared * 2 / 5;
  PreviewPlaces places{};
  places.log = {log.left, log.top, log.width, upper};
  const int row = log.top + upper + gap;
  places.next = {log.left + log.width - button, row, button, unit};
  places.previous = {places.next.left - gap - button, row, button, unit};
  places.header = {log.left, row, std::max(0, places.previous.left - gap - log.left), unit};
  places.text = {log.left, row + unit + gap, log.width, shared - upper};
  return places;
}

}  // namespace kw
