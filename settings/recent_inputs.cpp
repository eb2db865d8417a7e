#include "settings/recent_inputs.h"

#include <algorithm>


namespace kw {

namespace {

struct KindName {
  InputKind kind;
  std::string_view key;
};
constexpr KindName kKinds[] = {
    {InputKind::kFolder, "folder"}, {InputKind::kKeyword, "keyword"}, {InputKind::kMask, "mask"}};

// KindOf is the kind that `line` ("kind=value") lists, or nullptr.
const KindName* KindOf(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return nullptr;
  for (const KindName& kind : kKinds) {
    if (line.substr(0, equals) == kind.key) return &kind;
  }
  return nullptr;
}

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

RecentInputs LoadRecentInputs(platform::FileSystem& fs, const std::string& file_name,
                              SideFileSkip* next_save) {
  // The file lists the newest first; each is put first in turn from the
  // oldest, and a list takes at most kMostRecent of them.
  std::array<std::vector<std::string>, 3> listed;
  const SideFileSkip skip = ReadSideFile(fs, file_name, [&listed](std::string_view line) {
    const KindName* const kind = KindOf(line);
    if (kind == nullptr) return false;
    auto& list = listed[static_cast<std::size_t>(kind->kind)];
    if (list.size() < RecentInputs::kMostRecent) {
      list.emplace_back(line.substr(kind->key.size() + 1));
    }
    return true;
  });
  if (next_save != nullptr) *next_save = skip;
  RecentInputs recent;
  for (const KindName& kind : kKinds) {
    const auto& list = listed[static_cast<std::size_t>(kind.kind)];
    for (auto value = list.rbegin(); value != list.rend(); ++value) recent.Use(kind.kind, *value);
  }
  return recent;
}

SideFileSave SaveRecentInputs(platform::FileSystem& fs, const RecentInputs& recent,
                              const std::string& file_name) {
  std::string text;
  for (const KindName& kind : kKinds) {
    for (const std::string& value : recent.Of(kind.kind)) {
      text.append(kind.key).append("=").append(value).append("\r\n");
    }
  }
  return SaveSideFile(fs, file_name, text,
                      [](std::string_view line) { return KindOf(line) != nullptr; });
}

}  // namespace kw
