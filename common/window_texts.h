// window_texts.h: the fixed texts the program writes into its results log
// and title, in one place.
#pragma once

#include <string_view>

namespace kw {

inline constexpr std::string_view kStartLine = "搜索开始....";
inline constexpr std::string_view kEndLine = "搜索结束....";
// The last line of a search that the user stopped, in place of the end line.
inline constexpr std::string_view kStopLine = "搜索已停止....";

// The button's caption: it starts a search, and stops the one that runs.
inline constexpr std::string_view kSearchCaption = "查找";
inline constexpr std::string_view kStopCaption = "停止";

// The title of the folder picker's dialog.
inline constexpr std::string_view kPickFolderTitle = "选择要搜索的文件夹";

// The maker's web address: a bare host in the title, with its scheme in the
// welcome line.
inline constexpr std::string_view kMakerHost = "www.maruvo.example";
inline constexpr std::string_view kWindowCaption = "Maruvo的关键词查找系统www.maruvo.example";
inline constexpr std::string_view kWelcomeLine =
    "欢迎使用Maruvo文件搜索小工具，我们的网址是https://www.maruvo.example";

}  // namespace kw
