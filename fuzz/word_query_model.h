// word_query_model.h: the query of several words, read the plain way, as
// the reference that the parser and its evaluation are checked against.
//
// The text is cut into tokens first (spaces, "(", ")", "|", a "-" that
// starts a term, a quoted phrase, a word), then a query is one or more
// terms that must all hold, a term one or more choices joined by "|", a
// choice a "-" before a choice, a group in parentheses, or a word. A query
// that holds when none of its words is found has no word to find and is
// refused, as is one nested deeper than 64 groups and "-" signs.
//
//   ModelWordQuery("违约金 2024 -草稿", {"违约金", "2024"})  -> kTrue
//   ModelWordQuery("a (b", {})                               -> kRefused
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kw::fuzz {

enum class ModelAnswer { kRefused, kTrue, kFalse };

// ModelWordQuery is the query's answer for a file that holds exactly the
// words in `found`; *words, if given, receives its distinct words in the
// order of their first appearance.
ModelAnswer ModelWordQuery(std::string_view text, const std::set<std::string>& found,
                           std::vector<std::string>* words = nullptr);

}  // namespace kw::fuzz
