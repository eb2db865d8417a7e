// line_rules_model.h: the scan's line rules, written the plain way, as the
// reference that the block scanner is checked against.
//
// The text ends at its first 0x1A byte. What stands before it is split into
// lines: LF ends a line, CR ends a line, and an LF right after that CR
// belongs to the same line end. Each line is searched on its own for the
// keyword's bytes; the empty keyword is never found.
//
//   ModelHoldsKeyword("a\r\nb main", "main")  -> true
//   ModelHoldsKeyword("a\rb", "ab")           -> false
//   ModelHoldsKeyword("x\x1Amain", "main")    -> false
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw::fuzz {

// ModelLines splits `text` into its lines by the rules above.
std::vector<std::string> ModelLines(std::string_view text);

bool ModelHoldsKeyword(std::string_view text, std::string_view keyword);

}  // namespace kw::fuzz
