// archive_names.h: what makes a file an archive for the search, told by its
// name, and the name of an archive's member's file; the same rule for the
// search and for the reader process that reads archives.
//
// IsArchiveName: letters in any case, .zip, .7z, .tar, .tar.gz or .tgz,
// .tar.bz2, .tar.xz, .gz and .rar (and a name that is only the ending is no
// archive). MemberFileName: a member's path's last part ("2024/app.log"
// gives "app.log"; "/" and "\" both part it).
//
//   kw::IsArchiveName("logs.TAR.GZ")     -> true
//   kw::MemberFileName("2024/app.log")   -> "app.log"
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kw {

inline constexpr std::array<std::string_view, 9> kArchiveEndings = {
    ".zip", ".7z", ".tar", ".tgz", ".tar.gz", ".tar.bz2", ".tar.xz", ".gz", ".rar"};

// EndsWithCaseless: `name` is longer than `ending` (lower case) and ends
// in it, ASCII letters in any case.
inline bool EndsWithCaseless(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

inline bool IsArchiveName(std::string_view name) {
  for (const std::string_view ending : kArchiveEndings) {
    if (EndsWithCaseless(name, ending)) return true;
  }
  return false;
}

inline std::string_view MemberFileName(std::string_view member) {
  const std::size_t slash = member.find_last_of("/\\");
  return slash == std::string_view::npos ? member : member.substr(slash + 1);
}

}  // namespace kw
