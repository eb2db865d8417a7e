// pattern_matcher.h: a keyword that is a Perl-compatible regular expression.
//
// CompilePattern compiles a Query whose `regex` is set (query.h) with
// PCRE2, in UTF mode with Unicode properties (\w, \d, [[:alpha:]] and
// caseless matching know every script), and with its JIT where the system
// allows one. The pattern is matched within one line by the search's own
// line rules (line_rules.h): the line is handed on without its line end,
// so `^` and `$` stand at LF, CR and CR LF alike, and nothing after the
// first 0x1A is ever matched. A file's bytes that are not UTF-8 do not make
// the match fail: they match no character, as PCRE2_MATCH_INVALID_UTF
// treats them, and a pattern can still match the valid text around them.
//
// The block search stays the hot loop: RequiredLiteral takes from the
// pattern a run of plain characters that every match must hold, and the
// scanners try the expression only on the lines that hold it (the
// matcher's FindInBlock). Where the pattern gives no sure literal
// (alternatives, optional groups, options that change what a character
// matches) every line is tried.
//
// Backtracking is bounded by PCRE2's match and depth limits: a line on
// which a limit is reached counts as no hit and is counted
// (Matcher::LimitedLines), so that the search goes on and says once, at
// its end, how many lines it gave up on.
//
// Caseless (Query::ignore_case): the whole pattern compiles with
// PCRE2_CASELESS, by Unicode's simple case folding; no literal is taken
// then (the block search compares bytes).
//
// Errors: a pattern that does not compile gives a matcher whose CanMatch is
// false and whose CompileError is PCRE2's message with the offset in the
// pattern, counted in characters (bytes of a pattern that is not UTF-8).
// Nothing else fails but std::bad_alloc.
//
// Threads: the compiled pattern is read-only once made; each match takes
// match data and a context of its own from the matcher's few (a thread
// takes one no other thread holds), so any number of threads may match at
// once.
//
//   kw::Query query{"FP\\d{8}"};
//   query.regex = true;
//   auto matcher = kw::CompileQuery(query);
//   matcher->FindInLine("发票 FP20240117");     // 7
//   kw::RequiredLiteral("fn [a-z]+_test");     // "_test"
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "search/query/block_search.h"
#include "search/query/matcher.h"
#include "search/query/query.h"

namespace kw {

// kPatternMatchLimit and kPatternDepthLimit bound the work PCRE2 does on
// one line (pcre2_set_match_limit, pcre2_set_depth_limit): far above what
// any ordinary pattern needs on a line, and low enough that a pattern that
// backtracks without end gives up on a line within a fraction of a second.
inline constexpr unsigned kPatternMatchLimit = 1'000'000;
inline constexpr unsigned kPatternDepthLimit = 10'000;

// CompilePattern compiles `query` (query.regex set).
std::shared_ptr<const Matcher> CompilePattern(const Query& query,
                                              VectorCode code = BestVectorCode());

// RequiredLiteral is the longest run of plain characters that every match
// of `pattern` holds, as UTF-8, or empty where the pattern gives none that
// is sure. Conservative: any alternative, group option, \Q quoting or
// character class ends the run or gives up.
std::string RequiredLiteral(std::string_view pattern);

}  // namespace kw
