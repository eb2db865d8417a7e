#include "common/place_labels.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

namespace kw {
namespace {

// Every kind, alone and inside archive members: the words the window and
// the command line have always shown.
TEST(PlaceLabelTest, NamesEveryKind) {
  struct Case {
    LinePlace place;
    std::string label;
  };
  const Case kCases[] = {
      {{PlaceKind::kLine, 12, "", ""}, "12"},
      {{PlaceKind::kNamed, 0, "Sheet1!B3", ""}, "Sheet1!B3"},
      {{PlaceKind::kNamed, 4, "", ""}, "4"},
      {{PlaceKind::kSheetName, 0, "", ""}, "工作表名"},
      {{PlaceKind::kHeader, 0, "", ""}, "页眉"},
      {{PlaceKind::kFooter, 0, "", ""}, "页脚"},
      {{PlaceKind::kFootnote, 0, "", ""}, "脚注"},
      {{PlaceKind::kEndnote, 0, "", ""}, "尾注"},
      {{PlaceKind::kComment, 0, "", ""}, "批注"},
      {{PlaceKind::kTextBox, 0, "", ""}, "文本框"},
      {{PlaceKind::kSlide, 3, "", ""}, "第 3 张幻灯片"},
      {{PlaceKind::kNotes, 3, "", ""}, "备注页 3"},
      {{PlaceKind::kMaster, 0, "", ""}, "母版"},
      {{PlaceKind::kChart, 0, "", ""}, "图表"},
      {{PlaceKind::kEmbedded, 0, "", ""}, "嵌入对象"},
      {{PlaceKind::kPage, 3, "", ""}, "第 3 页"},
      {{PlaceKind::kSmartArt, 0, "", ""}, "SmartArt"},
      {{PlaceKind::kSharedString, 3, "", ""}, "共享字符串 3"},
      {{PlaceKind::kLine, 12, "", "2024/app.log:"}, "2024/app.log:12"},
      {{PlaceKind::kPage, 3, "", "合同.docx:"}, "合同.docx:第 3 页"},
      {{PlaceKind::kNamed, 0, "Sheet1!B3", "a.zip/b.xlsx:"}, "a.zip/b.xlsx:Sheet1!B3"},
  };
  std::set<PlaceKind> named;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PlaceLabel(c.place), c.label);
    named.insert(c.place.kind);
  }
  // A kind added without its words here is caught: the table names them all.
  EXPECT_EQ(named.size(), std::size_t{kLastPlaceKind} + 1);
}

}  // namespace
}  // namespace kw
