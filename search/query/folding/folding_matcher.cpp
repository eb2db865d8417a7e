#include "search/query/folding/folding_matcher.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "platform/text_codec.h"
#include "search/query/folding/character_folding.h"
#include "search/query/folding/pattern_search.h"
#include "search/query/folding/word_edges.h"
#include "search/query/line_rules.h"

namespace kw {

namespace {

using encodings::EncodedForm;
using encodings::FormKind;

// The most bytes of UTF-8 a character beside a hit takes.
constexpr std::size_t kBesideBytes = 4;

// Utf8Sets is the keyword's characters as their classes' UTF-8; a byte
// that is no character stands for itself. `valid` is false for such bytes.
CharacterSets Utf8Sets(const Query& query, const folding::Folding& folding, bool* valid,
                       std::vector<char32_t>* characters) {
  CharacterSets sets;
  *valid = true;
  std::string_view rest = query.keyword;
  while (!rest.empty()) {
    char32_t c;
    const std::size_t length = DecodeUtf8(rest, &c);
    if (length == 0) {
      *valid = false;
      sets.push_back({std::string(1, rest[0])});
      characters->push_back(0xFFFFFFFF);
      rest.remove_prefix(1);
      continue;
    }
    std::vector<std::string> strings;
    for (char32_t member : folding::ClassOf(c, folding)) {
      std::string bytes;
      AppendUtf8(member, &bytes);
      strings.push_back(std::move(bytes));
    }
    // The keyword's own character first: the form a literal search used.
    std::string own(rest.substr(0, length));
    std::erase(strings, own);
    strings.insert(strings.begin(), std::move(own));
    sets.push_back(std::move(strings));
    characters->push_back(c);
    rest.remove_prefix(length);
  }
  return sets;
}

class FoldingMatcher final : public Matcher {
 public:
  FoldingMatcher(const Query& query, VectorCode code) : Matcher(query) {
    const folding::Folding folding{query.ignore_case, query.fold_width, query.fold_chinese};
    bool valid = false;
    std::vector<char32_t> characters;
    CharacterSets sets = Utf8Sets(query, folding, &valid, &characters);
    const bool literal = !query.keyword.empty() && !HoldsLineBreak(query.keyword);
    if (query.whole_words && literal) {
      word_start_ = folding::IsWordCharacter(characters.front());
      word_end_ = folding::IsWordCharacter(characters.back());
    }
    for (const auto& strings : sets) {
      for (const auto& s : strings) replacement_ = replacement_ || s == "\xEF\xBF\xBD";
    }
    if (literal) {
      utf8_.emplace(FormKind::kBytes, std::move(sets), code);
      utf8_->AskWholeWords(word_start_, word_end_);
    }
    switch (query.encoding) {
      case TextEncoding::kUtf8:
        break;
      case TextEncoding::kAuto:
        if (!literal || !valid) break;
        Encode(FormKind::kGb18030, characters, folding, code);
        Encode(FormKind::kUtf16Le, characters, folding, code);
        Encode(FormKind::kUtf16Be, characters, folding, code);
        break;
      case TextEncoding::kGb18030:
      case TextEncoding::kBig5:
      case TextEncoding::kUtf16Le:
      case TextEncoding::kUtf16Be:
        stored_ = valid && Encode(encodings::FormKindOf(query.encoding), characters, folding, code);
        break;
    }
    const bool named =
        query.encoding != TextEncoding::kUtf8 && query.encoding != TextEncoding::kAuto;
    can_match_ = literal && (!named || Form(encodings::FormKindOf(query.encoding)) != nullptr);
    if (!can_match_) utf8_.reset();
  }

  bool CanMatch() const override { return can_match_; }

  std::size_t MostHitBytes() const override {
    if (!can_match_) return 0;
    return utf8_->MostBytes() + 2 * ContextBytes();
  }

  std::size_t ContextBytes() const override {
    return word_start_ || word_end_ ? kBesideBytes : 0;
  }

  std::size_t FindInLine(std::string_view text) const override {
    return FindInLinePart(text, 0, {});
  }

  std::size_t FindInLinePart(std::string_view text, std::size_t from,
                             TextEdges edges) const override {
    if (!can_match_) return std::string_view::npos;
    const BlockStop stop = Search(text.data(), text.size(), from, edges, false);
    return stop.kind == BlockStop::kKeyword ? stop.position : std::string_view::npos;
  }

  // A folded hit's length is that of the forms it matched, which need not
  // be the keyword's (a full-width letter for an ASCII one).
  void HitsInLine(std::string_view text, std::size_t from, TextEdges edges,
                  std::vector<HitSpan>* hits) const override {
    if (!can_match_) return;
    while (from < text.size()) {
      const BlockStop stop = Search(text.data(), text.size(), from, edges, false);
      if (stop.kind != BlockStop::kKeyword) return;
      const std::size_t length = utf8_->MatchLength(text.data(), text.size(), stop.position);
      hits->push_back({stop.position, stop.position + std::max<std::size_t>(length, 1)});
      from = stop.position + std::max<std::size_t>(length, 1);
    }
  }

  BlockStop FindInBlock(const char* data, std::size_t size) const override {
    return FindInBlockPart(data, size, {});
  }

  BlockStop FindInBlockPart(const char* data, std::size_t size, TextEdges edges) const override {
    if (!can_match_) return {};
    const std::size_t from = edges.starts ? 0 : std::min(size, ContextBytes());
    return Search(data, size, from, edges, true);
  }

  const EncodedForm* Form(FormKind kind) const override {
    if (kind == FormKind::kBytes) return utf8_ ? &*utf8_ : nullptr;
    const auto& form = forms_[static_cast<std::size_t>(kind)];
    return form ? &*form : nullptr;
  }

  bool EncodingStoresKeyword() const override { return stored_; }
  bool MatchesReplacementCharacter() const override { return replacement_; }

 private:
  // Search is the first hit in data[from, size) whose sides hold (or the
  // first 0x1A, where `stops`).
  BlockStop Search(const char* data, std::size_t size, std::size_t from, TextEdges edges,
                   bool stops) const {
    const std::string_view text(data, size);
    while (from < size) {
      BlockStop stop = utf8_->Find(data + from, size - from);
      if (stop.kind == BlockStop::kNothing) return {};
      stop.position += from;
      if (stop.kind == BlockStop::kEndOfText) {
        if (stops) return stop;
        from = stop.position + 1;  // a line's text: 0x1A is only a character there
        continue;
      }
      if (SidesHold(text, stop.position, edges)) return stop;
      from = stop.position + 1;
    }
    return {};
  }

  // SidesHold: the characters beside the hit at `at` let it count. One
  // that is not known here (cut off) fails: before the hit, it was decided
  // with the bytes before this part; after it, it is decided with the next.
  bool SidesHold(std::string_view text, std::size_t at, TextEdges edges) const {
    if (word_start_ && folding::Utf8WordBefore(text, at, edges.starts) != 0) return false;
    if (!word_end_) return true;
    const std::size_t end = at + utf8_->MatchLength(text.data(), text.size(), at);
    return folding::Utf8WordAt(text, end, edges.ends) == 0;
  }

  // Encode writes the classes in `kind`'s strings, leaving out what it
  // cannot store; false when some character keeps no form at all.
  bool Encode(FormKind kind, const std::vector<char32_t>& characters,
              const folding::Folding& folding, VectorCode code) {
    CharacterSets sets;
    for (char32_t c : characters) {
      std::vector<std::string> strings;
      std::vector<char32_t> members = folding::ClassOf(c, folding);
      // The keyword's own character first.
      std::erase(members, c);
      members.insert(members.begin(), c);
      for (char32_t member : members) {
        std::string utf8;
        AppendUtf8(member, &utf8);
        std::string bytes;
        if (!platform::EncodeText(utf8, encodings::CodecOf(kind), &bytes) || bytes.empty()) {
          continue;
        }
        if (std::find(strings.begin(), strings.end(), bytes) == strings.end()) {
          strings.push_back(std::move(bytes));
        }
      }
      if (strings.empty()) return false;
      sets.push_back(std::move(strings));
    }
    forms_[static_cast<std::size_t>(kind)].emplace(kind, std::move(sets), code);
    forms_[static_cast<std::size_t>(kind)]->AskWholeWords(word_start_, word_end_);
    return true;
  }

  bool can_match_ = false;
  bool stored_ = true;
  bool replacement_ = false;
  bool word_start_ = false;  // the keyword begins with a word character
  bool word_end_ = false;    // and ends with one
  std::optional<EncodedForm> utf8_;
  std::optional<EncodedForm> forms_[5];  // by FormKind; kBytes unused
};

}  // namespace

bool Folds(const Query& query) {
  return query.ignore_case || query.fold_width || query.fold_chinese || query.whole_words;
}

std::shared_ptr<const Matcher> MakeFoldingMatcher(const Query& query, VectorCode code) {
  return std::make_shared<FoldingMatcher>(query, code);
}

}  // namespace kw
