// word_query.h: a keyword that is a query of several words.
//
// ParseWordQuery reads the text of the keyword box as a query of words:
//   - words separated by spaces must all be in the file, on any lines:
//     违约金 2024 草稿
//   - A|B is either (it binds tighter than the space): 合同 甲方|乙方 is
//     合同 and one of 甲方, 乙方;
//   - a word after "-" must not be in the file: 违约金 2024 -草稿;
//   - "a phrase" is one word with its spaces (a quote cannot be inside
//     one); a "-" inside a word (2024-01) is part of it;
//   - parentheses group: 合同 (甲方 违约|乙方 违约).
// Spaces are the ASCII space, the tab and the ideographic space U+3000.
//
// A query that holds for a file holding none of its words (-草稿 alone,
// 甲方|-乙方) has no word to find: it is refused like a malformed one, since
// it would list nearly every file.
//
// Evaluate tells, from what is known of each word so far (found, not
// found, not yet known), whether the query holds, fails, or cannot yet
// tell: the search reads a file only until the answer is certain (a NOT
// word found ends the file's reading).
//
// Errors: ParseWordQuery returns false and the reason (in English, with
// the offset in characters where it was found) for a malformed query.
// Nothing else fails but std::bad_alloc.
//
// Threads: a parsed WordQuery is immutable and may be shared.
//
//   kw::WordQuery query;
//   std::string error;
//   kw::ParseWordQuery("违约金 2024 -草稿", &query, &error);   // true
//   query.words;                                               // 违约金, 2024, 草稿
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// WordState is what is known of one word in the text read so far.
enum class WordState : std::uint8_t { kUnknown, kFound, kAbsent };

// Truth is a query's answer: certain, or not yet.
enum class Truth : std::uint8_t { kUnknown, kTrue, kFalse };

struct WordQuery {
  struct Node {
    enum Kind : std::uint8_t { kWord, kAnd, kOr, kNot };
    Kind kind = kWord;
    std::size_t word = 0;                 // kWord: index into words
    std::vector<std::size_t> children;    // into nodes
  };
  // words: each distinct word once, in the order of first appearance.
  std::vector<std::string> words;
  // wanted[i]: words[i] stands somewhere not under a NOT (its lines are the
  // matching lines shown).
  std::vector<bool> wanted;
  std::vector<Node> nodes;
  std::size_t root = 0;

  // Evaluate is the query's answer given `states` (one per word). Unknown
  // words may still be found; the answer is certain only where every way
  // they may turn out gives it.
  Truth Evaluate(const std::vector<WordState>& states) const;
};

bool ParseWordQuery(std::string_view text, WordQuery* query, std::string* error);

}  // namespace kw
