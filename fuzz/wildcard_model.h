// wildcard_model.h: the file-name mask rules, written the plain way, as
// the reference that the mask matcher is checked against.
//
// The empty mask matches nothing. Mask and name are compared as sequences
// of units: when both are well-formed UTF-8, a unit is one code point,
// case-folded by Unicode simple case folding; otherwise a unit is one byte,
// with ASCII letters folded. "*" stands for any run of units, "?" for one
// unit, every other unit for itself. A mask that ends in ".*" also matches
// what the mask without those two units matches.
//
//   ModelWildcardMatch("*.*", "Makefile")  -> true   ("*" matches it)
//   ModelWildcardMatch("?.txt", "é.txt")   -> true
#pragma once

#include <string_view>

namespace kw::fuzz {

bool ModelWildcardMatch(std::string_view mask, std::string_view name);

}  // namespace kw::fuzz
