// mask_patterns.h: a file-name mask as the list of wildcard patterns it
// stands for, the same on every system.
//
// A mask without ";" is one pattern, exactly as it stands (spaces
// included); the empty mask is none, so it matches nothing. A mask holding
// ";" is a list: each part between two ";" is a pattern, with the spaces
// around it taken off, and parts left empty are left out ("*.cpp; *.h;"
// is "*.cpp" and "*.h"; ";" alone is no pattern). An entry matches a list
// when any of its patterns matches its name, and a folder's reading still
// gives each entry once, in the order the system lists the folder. Each
// system matches one pattern as it matches a mask (posix/wildcard_match.h,
// the Windows listing).
//
// SplitPatternList is the split of a list alone, for other lists of
// name patterns (the folders a search leaves out): a text without ";" is
// then one pattern with its spaces taken off.
//
//   MaskPatterns("*.cpp;*.h")   -> {"*.cpp", "*.h"}
//   MaskPatterns(" *.cpp")      -> {" *.cpp"}
//   MaskPatterns(" ; ")         -> {}
#pragma once

#include <string_view>
#include <vector>

namespace kw::platform {

// IsMaskList is true for a mask that is a list of patterns (holds ";").
inline bool IsMaskList(std::string_view mask) { return mask.find(';') != std::string_view::npos; }

// MaskPatterns is the patterns of `mask`, as views into it.
std::vector<std::string_view> MaskPatterns(std::string_view mask);

// SplitPatternList is the patterns of a ";" list, as views into `list`.
std::vector<std::string_view> SplitPatternList(std::string_view list);

// NameMatchesAnyPattern is true when `name` matches one of `patterns` as
// the system matches a pattern (NameMatchesPattern, file_system.h): for
// names that no listing of the system matches, such as an archive's
// members. None matches nothing.
bool NameMatchesAnyPattern(const std::vector<std::string_view>& patterns, std::string_view name);

}  // namespace kw::platform
