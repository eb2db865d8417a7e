#include "search/query/matcher.h"

#include <algorithm>
#include <optional>

#include "platform/text_codec.h"
#include "search/content/words_search.h"
#include "search/query/folding/folding_matcher.h"
#include "search/query/line_rules.h"
#include "search/query/pattern_matcher.h"

namespace kw {

namespace {

using encodings::EncodedForm;
using encodings::FormKind;

// LiteralMatcher: the keyword's characters exactly as typed, in the query's
// encoding.
class LiteralMatcher final : public Matcher {
 public:
  LiteralMatcher(const Query& query, VectorCode code)
      : Matcher(query),
        literal_(!query.keyword.empty() && !HoldsLineBreak(query.keyword)),
        // A keyword that cannot match is never searched for; the block
        // search still needs a keyword of one byte or more.
        utf8_(FormKind::kBytes, literal_ ? query.keyword : std::string("x"), code) {
    switch (query.encoding) {
      case TextEncoding::kUtf8:
        break;
      case TextEncoding::kAuto:
        // `auto` looks for the forms of every encoding it may decide on.
        if (!literal_) break;
        Encode(FormKind::kGb18030, code);
        Encode(FormKind::kUtf16Le, code);
        Encode(FormKind::kUtf16Be, code);
        break;
      case TextEncoding::kGb18030:
      case TextEncoding::kBig5:
      case TextEncoding::kUtf16Le:
      case TextEncoding::kUtf16Be:
        stored_ = Encode(encodings::FormKindOf(query.encoding), code);
        break;
    }
    can_match_ = literal_ && (!Named() || Form(encodings::FormKindOf(query.encoding)) != nullptr);
  }

  bool CanMatch() const override { return can_match_; }
  std::size_t MostHitBytes() const override { return can_match_ ? GetQuery().keyword.size() : 0; }

  std::size_t FindInLine(std::string_view text) const override {
    if (!can_match_) return std::string_view::npos;
    return text.find(GetQuery().keyword);
  }

  BlockStop FindInBlock(const char* data, std::size_t size) const override {
    if (!can_match_) return {};
    return utf8_.Find(data, size);
  }

  const EncodedForm* Form(FormKind kind) const override {
    if (kind == FormKind::kBytes) return can_match_ ? &utf8_ : nullptr;
    const auto& form = forms_[static_cast<std::size_t>(kind)];
    return form ? &*form : nullptr;
  }

  bool EncodingStoresKeyword() const override { return stored_; }

  bool MatchesReplacementCharacter() const override {
    return GetQuery().keyword.find("\xEF\xBF\xBD") != std::string::npos;
  }

 private:
  bool Named() const {
    return GetQuery().encoding != TextEncoding::kUtf8 && GetQuery().encoding != TextEncoding::kAuto;
  }

  // Encode makes the keyword's form in `kind` where it can match there, and
  // tells whether the encoding stores the keyword at all.
  bool Encode(FormKind kind, VectorCode code) {
    std::string bytes;
    if (!platform::EncodeText(GetQuery().keyword, encodings::CodecOf(kind), &bytes)) return false;
    if (literal_ && !bytes.empty()) {
      forms_[static_cast<std::size_t>(kind)].emplace(kind, std::move(bytes), code);
    }
    return true;
  }

  bool literal_;  // not empty, no line end
  bool can_match_ = false;
  bool stored_ = true;
  EncodedForm utf8_;
  std::optional<EncodedForm> forms_[5];  // by FormKind; kBytes unused
};

}  // namespace

std::shared_ptr<const Matcher> CompileQuery(const Query& query, VectorCode code) {
  if (query.several_words) return CompileWords(query, code);
  if (query.regex) return CompilePattern(query, code);
  if (Folds(query)) return MakeFoldingMatcher(query, code);
  return std::make_shared<LiteralMatcher>(query, code);
}

void Matcher::HitsInLine(std::string_view text, std::size_t from, TextEdges edges,
                         std::vector<HitSpan>* hits) const {
  const std::size_t length = std::max<std::size_t>(MostHitBytes(), 1);
  while (from < text.size()) {
    const std::size_t at = FindInLinePart(text, from, edges);
    if (at == std::string_view::npos) return;
    const std::size_t end = std::min(text.size(), at + length);
    hits->push_back({at, end});
    from = end;
  }
}

std::uint64_t LineHitFinder::Feed(std::string_view piece) {
  if (whole_lines_) {
    if (matcher_.CanMatch()) tail_.append(piece);
    fed_ += piece.size();
    return npos;
  }
  if (found_ || piece.empty() || !matcher_.CanMatch()) {
    fed_ += piece.size();
    return npos;
  }
  const std::size_t keep = matcher_.MostHitBytes() - 1;
  if (matcher_.ContextBytes() > 0) {
    // Whole words: a hit counts by the characters beside it, so the search
    // sees the kept bytes and the piece as one text, and a hit at its end
    // waits for what follows.
    joint_.assign(tail_).append(piece);
    const std::uint64_t base = fed_ - tail_.size();
    const std::size_t found = matcher_.FindInLinePart(joint_, From(), {fed_ == tail_.size(), false});
    fed_ += piece.size();
    if (found != std::string::npos) {
      found_ = true;
      tail_.clear();
      return base + found;
    }
    tail_.assign(joint_, joint_.size() - std::min(joint_.size(), keep));
    return npos;
  }
  std::uint64_t at = npos;
  if (!tail_.empty()) {
    // A hit that begins in the line's earlier bytes and ends in these.
    joint_.assign(tail_).append(piece.substr(0, std::min(piece.size(), keep)));
    const std::size_t found = matcher_.FindInLine(joint_);
    if (found != std::string::npos) at = fed_ - tail_.size() + found;
  }
  if (at == npos) {
    const std::size_t found = matcher_.FindInLine(piece);
    if (found != std::string_view::npos) at = fed_ + found;
  }
  fed_ += piece.size();
  if (at != npos) {
    found_ = true;
    tail_.clear();
    return at;
  }
  if (piece.size() >= keep) {
    tail_.assign(piece.substr(piece.size() - keep));
  } else {
    tail_.append(piece);
    if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
  }
  return npos;
}

std::size_t LineHitFinder::From() const {
  // The tail's first bytes lost what stood before them: the hits that start
  // there were decided with it.
  return fed_ == tail_.size() ? 0 : std::min(tail_.size(), matcher_.ContextBytes());
}

std::uint64_t LineHitFinder::EndLine() {
  std::uint64_t at = npos;
  if (!found_ && matcher_.CanMatch()) {
    if (whole_lines_) {
      // The whole line was kept: only its end could tell.
      const std::size_t found = matcher_.FindInLine(tail_);
      if (found != std::string::npos) at = found;
    } else if (!tail_.empty() && matcher_.ContextBytes() > 0) {
      const std::size_t found =
          matcher_.FindInLinePart(tail_, From(), {fed_ == tail_.size(), true});
      if (found != std::string::npos) at = fed_ - tail_.size() + found;
    }
  }
  NewLine();
  return at;
}

void LineHitFinder::NewLine() {
  fed_ = 0;
  found_ = false;
  tail_.clear();
}

}  // namespace kw
