// query.h: what a search looks for.
//
// A Query is the keyword and every choice that changes what counts as a
// hit: the encoding the files' text is read in (content_options.h), and
// whether the keyword is a pattern (pattern_matcher.h).
// A search compiles it once (CompileQuery, matcher.h) and every thread,
// engine and reader of that search shares what it compiled to. Choices
// that change only where text comes from (documents read in their text)
// are not part of it: they choose a content source, not what matches.
//
//   kw::Query query{"合同", kw::TextEncoding::kGb18030};
//   std::shared_ptr<const kw::Matcher> matcher = kw::CompileQuery(query);
#pragma once

#include <string>
#include <string_view>

#include "search/content_options.h"

namespace kw {

struct Query {
  // keyword: UTF-8, used exactly as typed (not trimmed, case kept).
  std::string keyword;
  // encoding: the encoding the files' text is read in; kUtf8 compares the
  // keyword's bytes with the files' own bytes.
  TextEncoding encoding = TextEncoding::kUtf8;

  // ignore_case: letters match whatever their case (a pattern compiles
  // caseless, by Unicode's simple case folding).
  bool ignore_case = false;

  // Patterns. regex: the keyword is a Perl-compatible regular expression,
  // matched within one line of the text.
  bool regex = false;

  friend bool operator==(const Query&, const Query&) = default;
};

// QueryOf is the query of `keyword` under the window's or the command
// line's content choices.
inline Query QueryOf(std::string_view keyword, const ContentOptions& content) {
  return Query{std::string(keyword), content.encoding};
}

}  // namespace kw
