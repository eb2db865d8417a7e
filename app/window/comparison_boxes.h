// comparison_boxes.h: the option column's check boxes that choose how the
// keyword's characters are compared, and the choice each one holds.
//
// Both windows build one check box per entry, at its place, checked as
// "zj-options.ini" remembers its choice (SearchChoices); a click sets the
// choice for the next search, and the boxes are read-only during one.
#pragma once

#include <array>

#include "app/window/option_column.h"
#include "settings/search_choices.h"

namespace kw {

struct ComparisonBox {
  const OptionPlace* place;
  bool SearchChoices::*choice;
};

inline constexpr std::array<ComparisonBox, 4> kComparisonBoxes = {{
    {&kIgnoreCaseBox, &SearchChoices::ignore_case},
    {&kFoldWidthBox, &SearchChoices::fold_width},
    {&kFoldChineseBox, &SearchChoices::fold_chinese},
    {&kWholeWordsBox, &SearchChoices::whole_words},
}};

}  // namespace kw
