/*
 * Checks the form's layout table as plain data, without building a window. The first test pins
 * down ScaleToPpi, and ScaledBox then uses that function to turn table entries into rectangles at
 * four resolutions. The remaining tests hold the table to its rules on overlap, on the status band
 * and on the tab order.
 */
#include "app/window/form_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kw {
namespace {

TEST(ScaleToPpiTest, ScalesByTheScreenOverTheDesignResolutionRoundingHalvesUp) {
  struct Case {
    int pixels, screen_ppi, scaled;
  };
  // The design resolution is 96, so 917 at 144 gives 917 * 144 / 96 = 1375.5, which rounds up to
  // 1376, while 315 at 120 gives 393.75 and so 394.
  const Case cases[] = {{917, 96, 917}, {917, 144, 1376}, {599, 144, 899}, {25, 144, 38},
                        {8, 144, 12},   {315, 120, 394},  {52, 192, 104}, {0, 144, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pixels << " at " << c.screen_ppi);
    EXPECT_EQ(ScaleToPpi(c.pixels, c.screen_ppi), c.scaled);
  }
}

struct Box {
  int left, top, right, bottom;
};

Box ScaledBox(const ControlDescription& control, int ppi) {
  const int left = ScaleToPpi(control.left, ppi);
  const int top = ScaleToPpi(control.top, ppi);
  // Position and size are rounded separately and then added, so an edge can lie a pixel beyond the
  // rounded sum: at 144, 25 + 25 gives 38 + 38 = 76, not 75.
  return {left, top, left + ScaleToPpi(control.width, ppi), top + ScaleToPpi(control.height, ppi)};
}

TEST(Form1DescriptionTest, NoControlOverlapsAnotherOrLeavesTheWindow) {
  for (const int ppi : {96, 120, 144, 192}) {
    SCOPED_TRACE(ppi);
    // The seven controls and the status band under the log.
    std::vector<ControlDescription> controls(kForm1Description.controls.begin(),
                                             kForm1Description.controls.end());
    controls.push_back(kStatusBand);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const Box a = ScaledBox(controls[i], ppi);
      EXPECT_LE(a.right, ScaleToPpi(kForm1Description.client_width, ppi)) << controls[i].name;
      EXPECT_LE(a.bottom, ScaleToPpi(kForm1Description.client_height, ppi)) << controls[i].name;
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const Box b = ScaledBox(controls[j], ppi);
        // Right and bottom are exclusive, so boxes that merely touch count as apart.
        const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
                           b.bottom <= a.top;
        EXPECT_TRUE(apart) << controls[i].name << " overlaps " << controls[j].name;
      }
    }
  }
}

TEST(Form1DescriptionTest, TheStatusBandIsAnEmptyLabelOutsideTheTabOrder) {
  EXPECT_EQ(kStatusBand.control_class, ControlClass::kLabel);
  EXPECT_EQ(kStatusBand.tab_order, kNoTabStop);
  EXPECT_EQ(kStatusBand.text, "");
  EXPECT_GE(kStatusBand.top, 106 + 422) << "below the log";
}

TEST(Form1DescriptionTest, TheTabOrderRunsWithoutGapsOverTheFocusableControls) {
  std::vector<int> orders;
  for (const ControlDescription& control : kForm1Description.controls) {
    const bool is_label = control.control_class == ControlClass::kLabel;
    EXPECT_EQ(control.tab_order == kNoTabStop, is_label) << control.name;
    if (!is_label) orders.push_back(control.tab_order);
  }
  std::sort(orders.begin(), orders.end());
  // After sorting, a duplicate number fails here just as a gap does.
  EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace kw
