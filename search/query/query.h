// query.h: what a search looks for.
//
// A Query is the keyword and every choice that changes what counts as a
// hit: the encoding the files' text is read in (content_options.h), and
// whether the keyword is a pattern (pattern_matcher.h) or a query of
// several words (words_search.h).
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

#include "search/content/content_options.h"

namespace kw {

struct Query {
  // keyword: UTF-8, used exactly as typed (not trimmed, case kept).
  std::string keyword;
  // encoding: the encoding the files' text is read in; kUtf8 compares the
  // keyword's bytes with the files' own bytes.
  TextEncoding encoding = TextEncoding::kUtf8;

  // How the keyword's characters are compared; all off compares them as
  // typed (character_folding.h, folding_matcher.h).
  // ignore_case: letters match in any case (Unicode's simple case folding).
  bool ignore_case = false;
  // fold_width: the full-width forms U+FF01..U+FF5E match their ASCII
  // characters, U+3000 the space.
  bool fold_width = false;
  // fold_chinese: a Chinese character matches its simplified and
  // traditional forms.
  bool fold_chinese = false;
  // whole_words: a keyword's end that is a letter, digit or "_" of an
  // alphabetic script stands beside none of those in the text.
  bool whole_words = false;

  // Patterns and several words. regex: the keyword is a Perl-compatible
  // regular expression, matched within one line of the text (each word's,
  // with several_words; caseless with ignore_case). several_words: the
  // keyword is a query of words that the whole file must satisfy
  // (word_query.h).
  bool regex = false;
  bool several_words = false;

  friend bool operator==(const Query&, const Query&) = default;
};

// QueryOf is the query of `keyword` under the window's or the command
// line's content choices.
inline Query QueryOf(std::string_view keyword, const ContentOptions& content) {
  Query query;
  query.keyword = std::string(keyword);
  query.encoding = content.encoding;
  return query;
}

}  // namespace kw
