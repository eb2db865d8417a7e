// encoding_choice.h: the window's encoding drop-down ("编码"), the same in
// every front end.
//
// kEncodingItems are its entries, top to bottom; the first, "UTF-8", is the
// byte-for-byte search that the window always made. The choice is
// remembered in "zj-options.ini" (the session's SearchChoices), never in
// "zj.ini": a missing file or a name no version knows gives "UTF-8". When
// the chosen encoding cannot store the keyword, the search finds nothing
// in it, and the status line after the search says so
// (KeywordNotHeldStatus).
//
//   combo.setCurrentIndex(kw::EncodingIndex(kw::ChosenEncoding(session.Choices())));
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "search/content/content_options.h"
#include "settings/search_choices.h"

namespace kw {

struct EncodingItem {
  TextEncoding encoding;
  std::string_view label;
};

inline constexpr std::array<EncodingItem, 6> kEncodingItems = {{
    {TextEncoding::kUtf8, "UTF-8"},
    {TextEncoding::kAuto, "自动"},
    {TextEncoding::kGb18030, "GB18030 (GBK)"},
    {TextEncoding::kUtf16Le, "UTF-16 LE"},
    {TextEncoding::kUtf16Be, "UTF-16 BE"},
    {TextEncoding::kBig5, "Big5"},
}};

// EncodingIndex is the entry of `encoding`; EncodingAt the encoding of an
// entry (UTF-8 for an index out of range).
int EncodingIndex(TextEncoding encoding);
TextEncoding EncodingAt(int index);

// ChosenEncoding is the encoding the options name; UTF-8 for a name no
// version knows.
TextEncoding ChosenEncoding(const SearchChoices& choices);

// KeywordNotHeldStatus: "关键词含有 Big5 无法表示的字符", the status line's
// first words after a search in an encoding that cannot store the keyword.
std::string KeywordNotHeldStatus(TextEncoding encoding);

}  // namespace kw
