#include "common/place_labels.h"

namespace kw {

std::string PlaceLabel(const LinePlace& place) {
  std::string label;
  AppendPlaceLabel(place, &label);
  return label;
}

void AppendPlaceLabel(const LinePlace& place, std::string* out) {
  std::string& label = *out;
  label += place.members;
  const std::string number = std::to_string(place.number);
  switch (place.kind) {
    case PlaceKind::kLine:
      label += number;
      break;
    case PlaceKind::kNamed:
      // A place without its name shows its number, as a line does: a place
      // is never shown as nothing.
      label += place.name.empty() ? number : place.name;
      break;
    case PlaceKind::kSheetName:
      label += "工作表名";
      break;
    case PlaceKind::kHeader:
      label += "页眉";
      break;
    case PlaceKind::kFooter:
      label += "页脚";
      break;
    case PlaceKind::kFootnote:
      label += "脚注";
      break;
    case PlaceKind::kEndnote:
      label += "尾注";
      break;
    case PlaceKind::kComment:
      label += "批注";
      break;
    case PlaceKind::kTextBox:
      label += "文本框";
      break;
    case PlaceKind::kSlide:
      label += "第 " + number + " 张幻灯片";
      break;
    case PlaceKind::kNotes:
      label += "备注页 " + number;
      break;
    case PlaceKind::kMaster:
      label += "母版";
      break;
    case PlaceKind::kChart:
      label += "图表";
      break;
    case PlaceKind::kEmbedded:
      label += "嵌入对象";
      break;
    case PlaceKind::kPage:
      label += "第 " + number + " 页";
      break;
    case PlaceKind::kSharedString:
      label += "共享字符串 " + number;
      break;
    case PlaceKind::kSmartArt:
      label += "SmartArt";
      break;
  }
}

}  // namespace kw
