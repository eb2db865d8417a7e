#include "app/window/encoding_choice.h"

namespace kw {

int EncodingIndex(TextEncoding encoding) {
  for (std::size_t i = 0; i < kEncodingItems.size(); ++i) {
    if (kEncodingItems[i].encoding == encoding) return static_cast<int>(i);
  }
  return 0;
}

TextEncoding EncodingAt(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= kEncodingItems.size()) {
    return TextEncoding::kUtf8;
  }
  return kEncodingItems[static_cast<std::size_t>(index)].encoding;
}

TextEncoding ChosenEncoding(const SearchChoices& choices) {
  TextEncoding encoding = TextEncoding::kUtf8;
  ParseTextEncoding(choices.encoding, &encoding);
  return encoding;
}

std::string KeywordNotHeldStatus(TextEncoding encoding) {
  const EncodingItem& item = kEncodingItems[static_cast<std::size_t>(EncodingIndex(encoding))];
  return "关键词含有 " + std::string(item.label) + " 无法表示的字符";
}

}  // namespace kw
