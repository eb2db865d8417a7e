// option_column.h: where the window's options beyond the three inputs sit.
//
// The options share one column right of the results log, top to bottom:
// the encoding, searching documents, showing matching lines, the
// folders left out, how the keyword's characters are compared, and the
// keyword as a regular expression and as several words, and searching
// inside archives. The folder picker
// sits at the end of the folder row.
// Places are at 96 pixels per inch and scale with the form (ScaleToPpi);
// every front end builds its controls from these, after the form's own
// controls in the tab order. The form's seven controls and their places
// stay exactly as form_description.h gives them.
#pragma once

#include <string_view>

namespace kw {

struct OptionPlace {
  std::string_view name;
  int left;
  int top;
  int width;
  int height;
  int tab_order;         // after the form's own 0..4; -1 for labels
  std::string_view text;  // a label's or check box's caption
};

inline constexpr OptionPlace kEncodingLabel = {"EncodingLabel", 730, 106, 170, 17, -1, "编码"};
inline constexpr OptionPlace kEncodingBox = {"EncodingBox", 730, 125, 170, 25, 5, ""};
inline constexpr OptionPlace kDocumentsBox = {"DocumentsBox", 730, 160, 170, 22, 6,
                                              "搜索文档内容"};
inline constexpr OptionPlace kMatchingLinesBox = {"MatchingLinesBox", 730, 188, 170, 22, 7,
                                                  "显示匹配行"};
inline constexpr OptionPlace kExcludeLabel = {"ExcludeLabel", 730, 218, 170, 17, -1, "排除"};
inline constexpr OptionPlace kExcludeBox = {"ExcludeBox", 730, 237, 170, 25, 8, ""};
inline constexpr OptionPlace kFolderPickButton = {"FolderPickButton", 692, 8, 28, 25, 9, "…"};

// How the keyword's characters are compared (search/query/query.h): four check
// boxes under the folders left out, each off by default.
inline constexpr OptionPlace kIgnoreCaseBox = {"IgnoreCaseBox", 730, 272, 170, 22, 10,
                                               "不区分大小写"};
inline constexpr OptionPlace kFoldWidthBox = {"FoldWidthBox", 730, 300, 170, 22, 11,
                                              "不区分全半角"};
inline constexpr OptionPlace kFoldChineseBox = {"FoldChineseBox", 730, 328, 170, 22, 12,
                                                "不区分简繁"};
inline constexpr OptionPlace kWholeWordsBox = {"WholeWordsBox", 730, 356, 170, 22, 13,
                                               "全字匹配"};
// Patterns and several words: the keyword is a regular expression, a
// query of words.
inline constexpr OptionPlace kRegexBox = {"RegexBox", 730, 384, 170, 22, 14, "正则表达式"};
inline constexpr OptionPlace kSeveralWordsBox = {"SeveralWordsBox", 730, 412, 170, 22, 15,
                                                 "多个关键词"};
// The files inside archives are searched (search/content/archives/).
inline constexpr OptionPlace kArchivesBox = {"ArchivesBox", 730, 440, 170, 22, 16, "搜索压缩包"};
// The preview pane under the log (preview.h), with its buttons to the
// previous and the next hit; the pane's places follow the log's
// (PreviewPlaces). One row down from the box under "多个关键词".
inline constexpr OptionPlace kPreviewBox = {"PreviewBox", 730, 468, 170, 22, 17, "预览"};
inline constexpr OptionPlace kPreviewHeader = {"PreviewHeader", 0, 0, 0, 0, -1, ""};
inline constexpr OptionPlace kPreviewText = {"PreviewText", 0, 0, 0, 0, 18, ""};
inline constexpr OptionPlace kPreviousHitButton = {"PreviousHitButton", 0, 0, 0, 0, 19, "上一个"};
inline constexpr OptionPlace kNextHitButton = {"NextHitButton", 0, 0, 0, 0, 20, "下一个"};

}  // namespace kw
