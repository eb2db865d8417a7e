#include "settings/recent_inputs.h"

#include <algorithm>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "settings/log_file.h"

namespace kw {

namespace {

struct KindName {
  InputKind kind;
  std::string_view key;
};
constexpr KindName kKinds[] = {
    {InputKind::kFolder, "folder"}, {InputKind::kKeyword, "keyword"}, {InputKind::kMask, "mask"}};

bool Keepable(std::string_view value) {
  return !value.empty() && value.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

void RecentInputs::Use(InputKind kind, std::string_view value) {
  if (!Keepable(value)) return;
  std::vector<std::string>& list = lists_[Index(kind)];
  const auto found = std::find(list.begin(), list.end(), value);
  if (found != list.end()) {
    std::rotate(list.begin(), found, found + 1);
    return;
  }
  list.insert(list.begin(), std::string(value));
  if (list.size() > kMostRecent) list.resize(kMostRecent);
}

void RecentInputs::UseAll(std::string_view folder, std::string_view keyword,
                          std::string_view mask) {
  Use(InputKind::kFolder, folder);
  Use(InputKind::kKeyword, keyword);
  Use(InputKind::kMask, mask);
}

bool RecentInputs::Remove(InputKind kind, std::string_view value) {
  std::vector<std::string>& list = lists_[Index(kind)];
  const auto found = std::find(list.begin(), list.end(), value);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

RecentInputs LoadRecentInputs(platform::FileSystem& fs, const std::string& file_name) {
  RecentInputs recent;
  LineList lines;
  try {
    LoadLogFromFile(fs, lines, file_name);
  } catch (const Exception&) {
    return recent;  // missing or unreadable: no recent inputs
  }
  // The file lists the newest first; each is put first in turn from the
  // oldest, and a list takes at most kMostRecent of them.
  std::array<std::vector<std::string>, 3> listed;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Line(i);
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    for (const KindName& kind : kKinds) {
      if (line.compare(0, equals, kind.key) != 0) continue;
      auto& list = listed[static_cast<std::size_t>(kind.kind)];
      if (list.size() < RecentInputs::kMostRecent) list.push_back(line.substr(equals + 1));
    }
  }
  for (const KindName& kind : kKinds) {
    const auto& list = listed[static_cast<std::size_t>(kind.kind)];
    for (auto value = list.rbegin(); value != list.rend(); ++value) recent.Use(kind.kind, *value);
  }
  return recent;
}

int SaveRecentInputs(platform::FileSystem& fs, const RecentInputs& recent,
                     const std::string& file_name) {
  std::string text;
  for (const KindName& kind : kKinds) {
    for (const std::string& value : recent.Of(kind.kind)) {
      text.append(kind.key).append("=").append(value).append("\r\n");
    }
  }
  platform::ReplaceStep step;
  return fs.ReplaceFileContents(file_name, text, &step);
}

}  // namespace kw
