// encoding_choice.h: the window's encoding drop-down ("编码"), the same in
// every front end.
//
// kEncodingItems are its entries, top to bottom; the first, "UTF-8", is the
// byte-for-byte search that the window always made. The choice is
// remembered in "zj-options.ini" (search_choices.h), never in "zj.ini": a
// missing file or a name no version knows gives "UTF-8". When the chosen
// encoding cannot store the keyword, the search finds nothing in it, and
// the status line after the search says so (KeywordNotHeldStatus).
//
//   combo.setCurrentIndex(kw::EncodingIndex(kw::RememberedEncoding(fs)));
//   form.SetContentOptions({kw::EncodingAt(combo.currentIndex()), false});
//   kw::RememberEncoding(fs, kw::EncodingAt(combo.currentIndex()));   // at close
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "search/content_options.h"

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

// RememberedEncoding reads the choice from "zj-options.ini" in the current
// folder; RememberEncoding writes it there, keeping the file's other
// choices. Neither fails: the choice is not worth an error dialog.
TextEncoding RememberedEncoding(platform::FileSystem& file_system);
void RememberEncoding(platform::FileSystem& file_system, TextEncoding encoding);

// KeywordNotHeldStatus: "关键词含有 Big5 无法表示的字符", the status line's
// first words after a search in an encoding that cannot store the keyword.
std::string KeywordNotHeldStatus(TextEncoding encoding);

}  // namespace kw
