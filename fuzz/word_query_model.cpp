#include "fuzz/word_query_model.h"

#include <algorithm>
#include <optional>

namespace kw::fuzz {

namespace {

struct Token {
  enum Kind { kOpen, kClose, kBar, kMinus, kWord };
  Kind kind;
  std::string word;
  bool space_after_minus = false;  // a "-" followed by nothing to negate
};

std::size_t SpaceAt(std::string_view text, std::size_t at) {
  if (text[at] == ' ' || text[at] == '\t') return 1;
  if (text.substr(at, 3) == "\xE3\x80\x80") return 3;
  return 0;
}

// Tokens cuts `text`; nullopt where a quote is not closed or a phrase is
// empty.
std::optional<std::vector<Token>> Tokens(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    if (const std::size_t n = SpaceAt(text, at)) {
      at += n;
      continue;
    }
    const char c = text[at];
    if (c == '(' || c == ')' || c == '|') {
      tokens.push_back({c == '(' ? Token::kOpen : c == ')' ? Token::kClose : Token::kBar, {}});
      ++at;
    } else if (c == '-') {
      Token minus{Token::kMinus, {}};
      ++at;
      minus.space_after_minus = at >= text.size() || SpaceAt(text, at) > 0 || text[at] == '|' ||
                                text[at] == ')';
      tokens.push_back(minus);
    } else if (c == '"') {
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos || close == at + 1) return std::nullopt;
      tokens.push_back({Token::kWord, std::string(text.substr(at + 1, close - at - 1))});
      at = close + 1;
    } else {
      const std::size_t start = at;
      while (at < text.size() && SpaceAt(text, at) == 0 && text[at] != '(' && text[at] != ')' &&
             text[at] != '|' && text[at] != '"') {
        ++at;
      }
      tokens.push_back({Token::kWord, std::string(text.substr(start, at - start))});
    }
  }
  return tokens;
}

// Reader evaluates the tokens for two files at once: one holding `found`,
// and one holding no word at all.
class Reader {
 public:
  Reader(const std::vector<Token>& tokens, const std::set<std::string>& found,
         std::vector<std::string>* words)
      : tokens_(tokens), found_(found), words_(words) {}

  // Query: the whole text; false where it is malformed.
  bool Query(bool* value, bool* empty_value) {
    if (!All(0, value, empty_value)) return false;
    return at_ == tokens_.size();
  }

 private:
  bool All(int depth, bool* value, bool* empty_value) {
    if (depth > 64) return false;
    bool all = true;
    bool all_empty = true;
    int terms = 0;
    while (at_ < tokens_.size() && tokens_[at_].kind != Token::kClose) {
      bool v;
      bool e;
      if (!Either(depth, &v, &e)) return false;
      all = all && v;
      all_empty = all_empty && e;
      ++terms;
    }
    *value = all;
    *empty_value = all_empty;
    return terms > 0;
  }

  bool Either(int depth, bool* value, bool* empty_value) {
    bool any = false;
    bool any_empty = false;
    while (true) {
      bool v;
      bool e;
      if (!Unary(depth, &v, &e)) return false;
      any = any || v;
      any_empty = any_empty || e;
      if (at_ >= tokens_.size() || tokens_[at_].kind != Token::kBar) break;
      ++at_;
    }
    *value = any;
    *empty_value = any_empty;
    return true;
  }

  bool Unary(int depth, bool* value, bool* empty_value) {
    if (depth > 64 || at_ >= tokens_.size()) return false;
    const Token& token = tokens_[at_++];
    switch (token.kind) {
      case Token::kMinus: {
        if (token.space_after_minus) return false;
        bool v;
        bool e;
        if (!Unary(depth + 1, &v, &e)) return false;
        *value = !v;
        *empty_value = !e;
        return true;
      }
      case Token::kOpen:
        if (!All(depth + 1, value, empty_value)) return false;
        if (at_ >= tokens_.size()) return false;
        ++at_;  // the ")"
        return true;
      case Token::kWord:
        if (words_ != nullptr &&
            std::find(words_->begin(), words_->end(), token.word) == words_->end()) {
          words_->push_back(token.word);
        }
        *value = found_.count(token.word) > 0;
        *empty_value = false;
        return true;
      case Token::kClose:
      case Token::kBar:
        return false;
    }
    return false;
  }

  const std::vector<Token>& tokens_;
  const std::set<std::string>& found_;
  std::vector<std::string>* words_;
  std::size_t at_ = 0;
};

}  // namespace

ModelAnswer ModelWordQuery(std::string_view text, const std::set<std::string>& found,
                           std::vector<std::string>* words) {
  if (words != nullptr) words->clear();
  const std::optional<std::vector<Token>> tokens = Tokens(text);
  if (!tokens) return ModelAnswer::kRefused;
  bool value = false;
  bool empty_value = false;
  if (!Reader(*tokens, found, words).Query(&value, &empty_value) || empty_value) {
    if (words != nullptr) words->clear();
    return ModelAnswer::kRefused;
  }
  return value ? ModelAnswer::kTrue : ModelAnswer::kFalse;
}

}  // namespace kw::fuzz
