// folding_model.h: the folding search written the plain way, as the
// reference that the folding matcher is checked against: fold the text,
// fold the keyword, find.
//
// The text ends at its first 0x1A byte and is split into lines as
// line_rules_model.h says. Each line becomes a list of characters (a byte
// that begins no well-formed UTF-8 stands for itself, apart from every
// character), each folded to its class's representative; so does the
// keyword, which must be well-formed UTF-8. A line holds the keyword where
// the folded keyword stands in the folded line and, for whole words, the
// characters beside it are no word characters where the keyword's ends are.
//
//   ModelFoldedHolds("ΟΔΟΣ x", "οδος", {.case_ = true}, false)   -> true
#pragma once

#include <string_view>

#include "search/query/folding/character_folding.h"

namespace kw::fuzz {

bool ModelFoldedHolds(std::string_view text, std::string_view keyword,
                      const folding::Folding& folding, bool whole_words);

// ModelFoldedLineHolds is the same for one line (no line end in it).
bool ModelFoldedLineHolds(std::string_view line, std::string_view keyword,
                          const folding::Folding& folding, bool whole_words);

}  // namespace kw::fuzz
