// folding_matcher.h: the matcher of a query that folds the keyword's
// characters or asks for whole words.
//
// MakeFoldingMatcher compiles a Query (query.h) whose ignore_case,
// fold_width, fold_chinese or whole_words is on. Each of the keyword's
// characters becomes its class (character_folding.h), written out once
// per search in UTF-8 and in every encoding the query reads (a form the
// encoding cannot store is left out; a character none of whose forms it
// stores leaves the encoding with no form, and a search named for it finds
// nothing). The text is searched by the block search of those sets
// (pattern_search.h), which decodes nothing where no candidate stands.
// Whole words then look at the characters beside a hit: where the keyword
// begins (ends) with a word character (IsWordCharacter), the character
// before (after) the hit may not be one; the start and the end of a line
// count as no character.
//
// Errors and threads: as CompileQuery's (matcher.h).
#pragma once

#include <memory>

#include "search/query/matcher.h"

namespace kw {

// Folds: the query asks for more than the keyword's bytes as typed.
bool Folds(const Query& query);

std::shared_ptr<const Matcher> MakeFoldingMatcher(const Query& query, VectorCode code);

}  // namespace kw
