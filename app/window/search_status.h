// search_status.h: the one-line status text under the results log.
//
// While a search runs the text names the files checked and found so far
// and the folder being walked; once it has ended, what it found, what it
// checked and how long it took, or that it was stopped, that the folder
// does not exist, or the file at which it failed. Before a search, and as
// the window closes, it names a file beside "zj.ini" that is not saved
// (SideFileNote). Numbers are grouped by
// thousands ("48,213"); times are in seconds with one decimal.
//
//   kw::FinishedStatus(12, 48213, std::chrono::milliseconds(3200), false)
//     == "找到 12 个文件，检查了 48,213 个，用时 3.2 秒"
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/side_file.h"

namespace kw {

// kFolderMissingStatus: the folder to search does not exist or is no folder.
inline constexpr std::string_view kFolderMissingStatus = "路径不存在";
// kStoppingStatus: the user asked to stop; the search is winding down.
inline constexpr std::string_view kStoppingStatus = "正在停止……";

// GroupedNumber spells `number` with a comma between groups of thousands.
std::string GroupedNumber(std::uint64_t number);

// RunningStatus: "已检查 48,213 个文件，找到 12 个 — 正在搜索 /home/me/src/".
std::string RunningStatus(std::string_view folder, std::uint64_t checked, std::uint64_t found);

// FinishedStatus: "找到 12 个文件，检查了 48,213 个，用时 3.2 秒", preceded by
// "已停止：" when the search was stopped.
std::string FinishedStatus(std::uint64_t found, std::uint64_t checked,
                           std::chrono::steady_clock::duration elapsed, bool stopped);

// UnreadableDocumentsNote follows the FinishedStatus of a search that met
// documents it could not read (searched as bytes instead):
// "，3 个文档无法读取，已按字节搜索"; empty for none.
std::string UnreadableDocumentsNote(std::uint64_t count);

// ArchiveMembersNote follows it for a search that met archive members it
// could not read (an archive that could not be read at all counts as one)
// or skipped as too large: "，2 个压缩包成员无法读取，1 个过大已跳过"; empty
// for none.
std::string ArchiveMembersNote(std::uint64_t unreadable, std::uint64_t skipped);

// PatternErrorStatus is the status line when the keyword is a pattern that
// does not compile or a malformed query of words (no search was made):
// "正则表达式有误：" and PCRE2's message with its offset, or "关键词查询有误："
// and what is wrong where (Matcher::CompileError).
std::string PatternErrorStatus(std::string_view error, bool several_words);

// LimitedLinesNote follows the FinishedStatus of a search whose pattern
// gave up on lines at its backtracking limits (they count as not
// matching): "，2 行超出正则表达式的回溯限制，按不匹配处理"; empty for none.
std::string LimitedLinesNote(std::uint64_t count);

// FailedStatus: "搜索在此文件出错：/path/of/it", or "搜索出错" when the file
// is not known.
std::string FailedStatus(std::string_view path);

// SideFileNote says that the save of `file_name`, a file beside "zj.ini",
// is skipped, and why; empty for SideFileSkip::kNone:
//   kRefusedPlace  "不保存 zj-recent.ini：它是其他用户的链接，或在其他用户能改动的位置"
//   kNotOurs       "不保存 zj-recent.ini：它不是本程序的设置文件，原样保留"
std::string SideFileNote(std::string_view file_name, SideFileSkip skip);

}  // namespace kw
