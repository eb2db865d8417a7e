// Where the controls sit in a window larger than designed: every control
// the window may hold (the form's, the status band, the whole option
// column, whichever front end builds which), at the designed size and at
// 1.5 times it, at 96 and 144 pixels per inch.
#include "app/window/window_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/form_description.h"
#include "app/window/option_column.h"

namespace kw {
namespace {

// The designed place is in pixels already scaled to the density EveryControl was asked for, so it
// compares directly with a window scaled the same way.
struct Placed {
  std::string name;
  ControlPlace designed;
};

// Left, top, width and height are each scaled on their own. The form's controls come first, in the
// order of their description, and the log test below picks one by index, so anything added here
// belongs after them.
std::vector<Placed> EveryControl(int ppi) {
  const auto scale = [&](int pixels) { return ScaleToPpi(pixels, ppi); };
  std::vector<Placed> controls;
  const auto add = [&](std::string_view name, int left, int top, int width, int height) {
    controls.push_back({std::string(name), {scale(left), scale(top), scale(width), scale(height)}});
  };
  for (const ControlDescription& c : kForm1Description.controls) {
    add(c.name, c.left, c.top, c.width, c.height);
  }
  add(kStatusBand.name, kStatusBand.left, kStatusBand.top, kStatusBand.width, kStatusBand.height);
  for (const OptionPlace& o : kOptionColumn) add(o.name, o.left, o.top, o.width, o.height);
  return controls;
}

// The comparisons are strict, so controls that merely touch do not overlap: one spanning 0 to 10
// and one starting at 10 fail on 10 < 10.
bool Overlap(const ControlPlace& a, const ControlPlace& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

TEST(WindowLayoutTest, TheDesignedSizeAndSmallerMoveNothing) {
  // The second window is 317 by 199 pixels under the designed size, and must give the same places
  // as no growth at all rather than pull controls inward.
  for (const WindowGrowth growth : {GrowthBeyond(917, 599, 917, 599),
                                    GrowthBeyond(600, 400, 917, 599)}) {
    for (const Placed& control : EveryControl(96)) {
      SCOPED_TRACE(control.name);
      EXPECT_EQ(PlaceFor(control.name, control.designed, growth), control.designed);
    }
  }
}

TEST(WindowLayoutTest, AtOneAndAHalfTheLogTakesTheRoomAndNothingOverlaps) {
  for (const int ppi : {96, 144}) {
    SCOPED_TRACE("ppi " + std::to_string(ppi));
    const int width = ScaleToPpi(917, ppi);
    const int height = ScaleToPpi(599, ppi);
    // Integer division drops the half pixel: 917 by 599 grows to 1375 by 898, which is 458 by 299
    // more.
    const int grown_width = width * 3 / 2;
    const int grown_height = height * 3 / 2;
    const WindowGrowth growth = GrowthBeyond(grown_width, grown_height, width, height);
    const std::vector<Placed> controls = EveryControl(ppi);
    std::vector<ControlPlace> places;
    for (const Placed& control : controls) {
      places.push_back(PlaceFor(control.name, control.designed, growth));
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
      SCOPED_TRACE(controls[i].name);
      const ControlPlace& place = places[i];
      EXPECT_LE(place.left + place.width, grown_width);
      EXPECT_LE(place.top + place.height, grown_height);
      // The right margin of what moves right stays what it was.
      if (GrowthOf(controls[i].name) == Growth::kMovesRight) {
        EXPECT_EQ(grown_width - (place.left + place.width),
                  width - (controls[i].designed.left + controls[i].designed.width));
      }
      // Looking only at earlier controls tests each pair once and never a control against itself.
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(Overlap(place, places[j])) << "over " << controls[j].name;
      }
    }
    // The place is asked for by name but the designed rectangle comes by position, so Memo1 has to
    // stay third in the form's description.
    const ControlPlace log = PlaceFor("Memo1", controls[2].designed, growth);
    // The log takes the whole growth in both directions: a 650 by 422 log in the 917 by 599 window
    // becomes 1108 by 721.
    EXPECT_EQ(log.width, ScaleToPpi(650, ppi) + grown_width - width);
    EXPECT_EQ(log.height, ScaleToPpi(422, ppi) + grown_height - height);
  }
}

}  // namespace
}  // namespace kw
