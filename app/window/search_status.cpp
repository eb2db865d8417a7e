#include "app/window/search_status.h"

namespace kw {

std::string GroupedNumber(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string RunningStatus(std::string_view folder, std::uint64_t checked, std::uint64_t found) {
  std::string text = "已检查 " + GroupedNumber(checked) + " 个文件，找到 " + GroupedNumber(found) + " 个";
  if (!folder.empty()) {
    text += " — 正在搜索 ";
    text += folder;
  }
  return text;
}

std::string FinishedStatus(std::uint64_t found, std::uint64_t checked,
                           std::chrono::steady_clock::duration elapsed, bool stopped) {
  const auto tenths =
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
  std::string text = stopped ? "已停止：" : "";
  text += "找到 " + GroupedNumber(found) + " 个文件，检查了 " + GroupedNumber(checked) + " 个，用时 " +
          GroupedNumber(static_cast<std::uint64_t>(tenths / 10)) + "." +
          std::to_string(tenths % 10) + " 秒";
  return text;
}

std::string UnreadableDocumentsNote(std::uint64_t count) {
  if (count == 0) return "";
  return "，" + GroupedNumber(count) + " 个文档无法读取，已按字节搜索";
}

std::string ArchiveMembersNote(std::uint64_t unreadable, std::uint64_t skipped) {
  std::string note;
  if (unreadable > 0) note += "，" + GroupedNumber(unreadable) + " 个压缩包成员无法读取";
  if (skipped > 0) {
    note += unreadable > 0 ? "，" + GroupedNumber(skipped) + " 个过大已跳过"
                           : "，" + GroupedNumber(skipped) + " 个压缩包成员过大已跳过";
  }
  return note;
}

std::string PatternErrorStatus(std::string_view error, bool several_words) {
  return (several_words ? "关键词查询有误：" : "正则表达式有误：") + std::string(error);
}

std::string LimitedLinesNote(std::uint64_t count) {
  if (count == 0) return "";
  return "，" + GroupedNumber(count) + " 行超出正则表达式的回溯限制，按不匹配处理";
}

std::string FailedStatus(std::string_view path) {
  if (path.empty()) return "搜索出错";
  return "搜索在此文件出错：" + std::string(path);
}

std::string SideFileNote(std::string_view file_name, SideFileSkip skip) {
  const std::string skipped = "不保存 " + std::string(file_name) + "：";
  switch (skip) {
    case SideFileSkip::kNone:
      break;
    case SideFileSkip::kRefusedPlace:
      return skipped + "它是其他用户的链接，或在其他用户能改动的位置";
    case SideFileSkip::kNotOurs:
      return skipped + "它不是本程序的设置文件，原样保留";
  }
  return "";
}

}  // namespace kw
