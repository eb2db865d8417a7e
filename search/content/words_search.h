// words_search.h: the search of a query of several words (word_query.h).
//
// CompileWords compiles a Query whose `several_words` is set: its keyword
// is parsed as a word query, and each word is compiled as a query of its
// own with the same choices (encoding, case, pattern: with `regex` each
// word is a pattern). A file is listed when the query holds for the whole
// file (its text, for documents and decoded encodings): the words may
// stand on any lines.
//
// The matcher's FindInLine is where the first of the query's wanted words
// (those not under a "-") starts on a line: the matching lines shown are
// the lines that hold any wanted word. It decides on whole lines
// (WholeLines), every line being a candidate.
//
// WordsScanner reads a file once for all the words: it hands each block to
// the scanner of every word not yet decided (each word's own content
// scanner: the vector block search for a literal, the pattern's line
// search, an encoding's), and stops reading as soon as the query's answer
// is certain: all wanted words found, or a word after "-" found (the file
// can no longer satisfy the query).
//
// Errors: a query that is malformed or has no word to find, or a word that
// is a pattern that does not compile, gives a matcher whose CanMatch is
// false and whose CompileError says why. Nothing else fails but
// std::bad_alloc.
//
// Threads: the matcher is immutable and shared; a scanner is used by one
// thread at a time.
//
//   kw::Query query{"违约金 2024 -草稿"};
//   query.several_words = true;
//   auto matcher = kw::CompileQuery(query);
//   auto scanner = kw::MakeContentScanner(matcher, false);   // a WordsScanner
#pragma once

#include <memory>
#include <vector>

#include "search/content/content_scanner.h"
#include "search/query/matcher.h"
#include "search/query/query.h"
#include "search/query/word_query.h"

namespace kw {

std::shared_ptr<const Matcher> CompileWords(const Query& query, VectorCode code = BestVectorCode());

// CompiledWords is the parsed query and the matchers of its words.
struct CompiledWords {
  WordQuery query;
  std::vector<std::shared_ptr<const Matcher>> words;  // by WordQuery::words
};
// WordsOf is what a matcher that CompileWords made was compiled to, or null
// for any other matcher.
const CompiledWords* WordsOf(const Matcher& matcher);

// MakeWordsScanner is the scanner of a CompileWords matcher's files.
std::unique_ptr<ContentScanner> MakeWordsScanner(const std::shared_ptr<const Matcher>& matcher,
                                                 platform::StopFlags stop = {});

// WordsInText follows the words of a query through a text handed on line by
// line (a document's): Line takes a whole line and returns the answer so
// far; End is the answer at the end of the text.
class WordsInText {
 public:
  explicit WordsInText(const CompiledWords& words);
  Truth Line(std::string_view line);
  Truth End();

 private:
  const CompiledWords& words_;
  std::vector<WordState> states_;
};

}  // namespace kw
