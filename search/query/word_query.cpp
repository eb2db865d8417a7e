/*
 * Reads a several-word query by recursive descent into a flat array of nodes, then answers it in
 * three-valued logic from what is known of each word. The parser has one method per precedence
 * level, loosest first: ParseAll, ParseEither, then ParseUnary, which goes back to ParseAll for a
 * group. They share the position at_ and add nodes to the caller's query as they read, so a failed
 * parse leaves a half-built query that ParseWordQuery clears. A good parse is followed by setting
 * the wanted flags and a trial evaluation.
 */
#include "search/query/word_query.h"

#include <algorithm>

namespace kw {

namespace {

// A query nested deeper than this is refused: its evaluation recurses.
constexpr int kMostDepth = 64;

class Parser {
 public:
  Parser(std::string_view text, WordQuery* query) : text_(text), query_(query) {}

  bool Parse(std::string* error) {
    std::size_t root;
    if (!ParseAll(0, &root)) {
      *error = error_;
      return false;
    }
    SkipSpaces();
    // ParseAll stops only at the end or at a ")" it leaves unread, so what is left here is an
    // unmatched one, as in "a) b".
    if (at_ < text_.size()) {
      *error = Problem("a \")\" that closes nothing");
      return false;
    }
    query_->root = root;
    return true;
  }

 private:
  // ParseAll: one or more terms, all of which must hold (up to a ")" or
  // the end).
  bool ParseAll(int depth, std::size_t* node) {
    if (depth > kMostDepth) return Fail("the query is nested too deeply");
    std::vector<std::size_t> terms;
    while (true) {
      SkipSpaces();
      if (at_ >= text_.size() || text_[at_] == ')') break;
      std::size_t term;
      if (!ParseEither(depth, &term)) return false;
      terms.push_back(term);
    }
    if (terms.empty()) return Fail(at_ >= text_.size() && depth == 0 ? "the query has no word"
                                                                       : "an empty group");
    *node = terms.size() == 1 ? terms[0] : Add(WordQuery::Node::kAnd, std::move(terms));
    return true;
  }

  // ParseEither: one or more unary terms joined by "|".
  bool ParseEither(int depth, std::size_t* node) {
    // For a b|c the nodes are the words 0, 1 and 2, Or{1, 2} as node 3 and And{0, 3} as node 4. A
    // single choice passes up its own index with no Or around it.
    std::vector<std::size_t> choices;
    while (true) {
      std::size_t choice;
      if (!ParseUnary(depth, &choice)) return false;
      choices.push_back(choice);
      SkipSpaces();
      if (at_ >= text_.size() || text_[at_] != '|') break;
      ++at_;
      SkipSpaces();
    }
    *node = choices.size() == 1 ? choices[0] : Add(WordQuery::Node::kOr, std::move(choices));
    return true;
  }

  bool ParseUnary(int depth, std::size_t* node) {
    // Each "-" and each "(" goes one level deeper, so 64 of them before a word are accepted and a
    // 65th is refused.
    if (depth > kMostDepth) return Fail("the query is nested too deeply");
    if (at_ >= text_.size()) return Fail("a word is missing at the end");
    const char c = text_[at_];
    if (c == '-') {
      ++at_;
      if (at_ >= text_.size() || IsSpaceAt(at_) || text_[at_] == '|' || text_[at_] == ')') {
        return Fail("a word is missing after \"-\"");
      }
      std::size_t inner;
      if (!ParseUnary(depth + 1, &inner)) return false;
      *node = Add(WordQuery::Node::kNot, {inner});
      return true;
    }
    if (c == '(') {
      const std::size_t open = at_;
      ++at_;
      if (!ParseAll(depth + 1, node)) return false;
      // ParseAll came back at the end or at the group's ")". At the end, at_ goes back so that the
      // reported offset is that of the "(".
      if (at_ >= text_.size()) {
        at_ = open;
        return Fail("a \"(\" that is not closed");
      }
      ++at_;  // ")"
      return true;
    }
    if (c == '"') {
      const std::size_t open = at_;
      const std::size_t close = text_.find('"', at_ + 1);
      if (close == std::string_view::npos) return Fail("a quote that is not closed");
      if (close == open + 1) return Fail("an empty phrase");
      at_ = close + 1;
      *node = Word(text_.substr(open + 1, close - open - 1));
      return true;
    }
    if (c == '|' || c == ')') return Fail(c == '|' ? "a word is missing before \"|\""
                                                   : "a \")\" that closes nothing");
    const std::size_t start = at_;
    // A quote or "(" ends a word without a space, so a"b c" gives two terms, a and b c. The first
    // character is no stop here, so a word has at least one byte.
    while (at_ < text_.size() && !IsSpaceAt(at_) && text_[at_] != '(' && text_[at_] != ')' &&
           text_[at_] != '|' && text_[at_] != '"') {
      ++at_;
    }
    *node = Word(text_.substr(start, at_ - start));
    return true;
  }

  std::size_t Word(std::string_view word) {
    auto& words = query_->words;
    const auto found = std::find(words.begin(), words.end(), word);
    // Equal words share one index, so a|a has two nodes but one word. For a new word this is the
    // old size, its place once appended.
    std::size_t index = static_cast<std::size_t>(found - words.begin());
    if (found == words.end()) words.emplace_back(word);
    WordQuery::Node node;
    node.kind = WordQuery::Node::kWord;
    node.word = index;
    query_->nodes.push_back(std::move(node));
    return query_->nodes.size() - 1;
  }

  std::size_t Add(WordQuery::Node::Kind kind, std::vector<std::size_t> children) {
    WordQuery::Node node;
    node.kind = kind;
    node.children = std::move(children);
    query_->nodes.push_back(std::move(node));
    return query_->nodes.size() - 1;
  }

  // Spaces: the ASCII space, the tab and the ideographic space.
  std::size_t SpaceLength(std::size_t at) const {
    if (text_[at] == ' ' || text_[at] == '\t') return 1;
    // These bytes are U+3000 in UTF-8. Near the end of the text substr returns fewer than three
    // bytes, which compare unequal.
    if (text_.substr(at, 3) == "\xE3\x80\x80") return 3;
    return 0;
  }
  bool IsSpaceAt(std::size_t at) const { return SpaceLength(at) > 0; }
  void SkipSpaces() {
    while (at_ < text_.size()) {
      const std::size_t n = SpaceLength(at_);
      if (n == 0) break;
      at_ += n;
    }
  }

  std::string Problem(const char* what) const {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
      // Bytes of the form 10xxxxxx continue a character and are not counted, so an error after two
      // three-byte characters is reported at offset 2.
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++characters;
    }
    return std::string("the query is malformed at offset ") + std::to_string(characters) + ": " +
           what;
  }
  bool Fail(const char* what) {
    if (error_.empty()) error_ = Problem(what);
    return false;
  }

  std::string_view text_;
  WordQuery* query_;
  std::size_t at_ = 0;
  std::string error_;
};

Truth Not(Truth t) {
  return t == Truth::kTrue ? Truth::kFalse : t == Truth::kFalse ? Truth::kTrue : Truth::kUnknown;
}

Truth EvaluateNode(const WordQuery& query, std::size_t index,
                   const std::vector<WordState>& states) {
  const WordQuery::Node& node = query.nodes[index];
  switch (node.kind) {
    case WordQuery::Node::kWord:
      switch (states[node.word]) {
        case WordState::kFound: return Truth::kTrue;
        case WordState::kAbsent: return Truth::kFalse;
        case WordState::kUnknown: return Truth::kUnknown;
      }
      return Truth::kUnknown;
    case WordQuery::Node::kNot:
      return Not(EvaluateNode(query, node.children[0], states));
    case WordQuery::Node::kAnd:
    case WordQuery::Node::kOr: {
      // And: false if any is false, true if all are true; Or the reverse.
      const Truth decisive = node.kind == WordQuery::Node::kAnd ? Truth::kFalse : Truth::kTrue;
      bool unknown = false;
      for (const std::size_t child : node.children) {
        const Truth t = EvaluateNode(query, child, states);
        // One decisive child settles the node even after an unknown one: And of unknown and false
        // is false. Without one, a single unknown child leaves the node unknown.
        if (t == decisive) return decisive;
        if (t == Truth::kUnknown) unknown = true;
      }
      return unknown ? Truth::kUnknown : Not(decisive);
    }
  }
  return Truth::kUnknown;
}

void MarkWanted(WordQuery* query, std::size_t index, bool negated) {
  const WordQuery::Node& node = query->nodes[index];
  if (node.kind == WordQuery::Node::kWord) {
    if (!negated) query->wanted[node.word] = true;
    return;
  }
  for (const std::size_t child : node.children) {
    // Each NOT flips the flag, so the word in --a is wanted. Flags are set but not cleared here,
    // so in a -a the word stays wanted in either order.
    MarkWanted(query, child, node.kind == WordQuery::Node::kNot ? !negated : negated);
  }
}

}  // namespace

Truth WordQuery::Evaluate(const std::vector<WordState>& states) const {
  // A default query has no nodes, so root 0 would index past the end.
  if (nodes.empty()) return Truth::kFalse;
  return EvaluateNode(*this, root, states);
}

bool ParseWordQuery(std::string_view text, WordQuery* query, std::string* error) {
  *query = WordQuery();
  if (!Parser(text, query).Parse(error)) {
    *query = WordQuery();
    return false;
  }
  query->wanted.assign(query->words.size(), false);
  MarkWanted(query, query->root, false);
  // A file that holds none of the words must not satisfy the query.
  if (query->Evaluate(std::vector<WordState>(query->words.size(), WordState::kAbsent)) ==
      Truth::kTrue) {
    *error = "the query has no word to find (it holds for a file without any of its words)";
    *query = WordQuery();
    return false;
  }
  return true;
}

}  // namespace kw
