// wildcard_match.h: the file-name mask, as a user of a Windows-style search
// box expects it, for systems that do not match masks themselves.
//
// "*" stands for any run of characters (none included), "?" for exactly one
// character (one whole UTF-8 character), and letters match without regard to
// case, by Unicode simple case folding. A mask that ends in ".*" also matches
// the name without that extension, so "*.*" matches every name and "notes.*"
// matches "notes". The empty mask matches nothing. Where the mask or the name
// is not valid UTF-8, both are compared byte by byte (ASCII letters still
// without regard to case).
//
//   WildcardMatch("*.RS", "main.rs")  -> true
//   WildcardMatch("?.txt", "é.txt")   -> true
//   WildcardMatch("", "a")            -> false
//
// WildcardMatchAny is the match of a mask split into its patterns
// (mask_patterns.h): true when any of them matches; none matches nothing.
//
//   WildcardMatchAny(MaskPatterns("*.cpp; *.h"), "io.H")  -> true
#pragma once

#include <string_view>
#include <vector>

namespace kw::platform {

bool WildcardMatch(std::string_view mask, std::string_view name);

bool WildcardMatchAny(const std::vector<std::string_view>& patterns, std::string_view name);

}  // namespace kw::platform
