#include "search/content/words_search.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace kw {

namespace {

class WordsMatcher final : public Matcher {
 public:
  WordsMatcher(const Query& query, VectorCode code) : Matcher(query) {
    std::string error;
    if (!ParseWordQuery(query.keyword, &compiled_.query, &error)) {
      error_ = std::move(error);
      return;
    }
    for (const std::string& word : compiled_.query.words) {
      Query one = query;
      one.keyword = word;
      one.several_words = false;
      std::shared_ptr<const Matcher> matcher = CompileQuery(one, code);
      if (const std::string problem = matcher->CompileError(); !problem.empty()) {
        error_ = "in the word \"" + word + "\": " + problem;
        compiled_ = CompiledWords();
        return;
      }
      compiled_.words.push_back(std::move(matcher));
    }
  }

  const CompiledWords& Compiled() const { return compiled_; }

  bool CanMatch() const override { return error_.empty(); }
  std::size_t MostHitBytes() const override {
    return CanMatch() ? std::numeric_limits<std::size_t>::max() / 4 : 0;
  }

  // The first of the wanted words on the line.
  std::size_t FindInLine(std::string_view text) const override {
    std::size_t first = std::string_view::npos;
    for (std::size_t i = 0; i < compiled_.words.size(); ++i) {
      if (!compiled_.query.wanted[i]) continue;
      first = std::min(first, compiled_.words[i]->FindInLine(text));
    }
    return first;
  }

  // Every wanted word's hits, each word's by its own matcher; where two
  // words' hits overlap they are marked as one.
  void HitsInLine(std::string_view text, std::size_t from, TextEdges edges,
                  std::vector<HitSpan>* hits) const override {
    std::vector<HitSpan> all;
    for (std::size_t i = 0; i < compiled_.words.size(); ++i) {
      if (compiled_.query.wanted[i]) compiled_.words[i]->HitsInLine(text, from, edges, &all);
    }
    std::sort(all.begin(), all.end(),
              [](const HitSpan& a, const HitSpan& b) { return a.begin < b.begin; });
    const std::size_t first = hits->size();
    for (const HitSpan& hit : all) {
      if (hits->size() > first && hit.begin < hits->back().end) {
        hits->back().end = std::max(hits->back().end, hit.end);
      } else {
        hits->push_back(hit);
      }
    }
  }

  // The words' own scanners search the blocks (WordsScanner).
  BlockStop FindInBlock(const char* /*data*/, std::size_t /*size*/) const override { return {}; }
  const encodings::EncodedForm* Form(encodings::FormKind /*kind*/) const override {
    return nullptr;
  }

  bool EncodingStoresKeyword() const override {
    return std::all_of(compiled_.words.begin(), compiled_.words.end(),
                       [](const auto& word) { return word->EncodingStoresKeyword(); });
  }
  bool MatchesReplacementCharacter() const override {
    return std::any_of(compiled_.words.begin(), compiled_.words.end(),
                       [](const auto& word) { return word->MatchesReplacementCharacter(); });
  }
  bool WholeLines() const override { return true; }
  bool EveryLineIsCandidate() const override { return true; }
  std::string CompileError() const override { return error_; }
  std::uint64_t LimitedLines() const override {
    std::uint64_t count = 0;
    for (const auto& word : compiled_.words) count += word->LimitedLines();
    return count;
  }

 private:
  CompiledWords compiled_;
  std::string error_;
};

using Verdict = ContentScanner::Verdict;

class WordsScanner final : public ContentScanner {
 public:
  WordsScanner(std::shared_ptr<const Matcher> matcher, platform::StopFlags stop)
      : matcher_(std::move(matcher)), words_(*WordsOf(*matcher_)) {
    for (const auto& word : words_.words) {
      scanners_.push_back(MakeContentScanner(word, false, stop));
      capacity_ = std::min(capacity_, scanners_.back()->FillCapacity());
    }
    if (scanners_.empty()) capacity_ = 1;
    buffer_.reset(new char[capacity_]);
    states_.assign(scanners_.size(), WordState::kUnknown);
  }

  bool CanMatch() const override { return matcher_->CanMatch(); }

  void Reset() override {
    for (std::size_t i = 0; i < scanners_.size(); ++i) {
      scanners_[i]->Reset();
      states_[i] = scanners_[i]->CanMatch() ? WordState::kUnknown : WordState::kAbsent;
    }
  }

  char* FillArea() override { return buffer_.get(); }
  std::size_t FillCapacity() const override { return capacity_; }

  Verdict Consume(std::size_t count) override {
    for (std::size_t i = 0; i < scanners_.size(); ++i) {
      if (states_[i] != WordState::kUnknown) continue;
      std::memcpy(scanners_[i]->FillArea(), buffer_.get(), count);
      Take(i, scanners_[i]->Consume(count));
    }
    switch (words_.query.Evaluate(states_)) {
      case Truth::kTrue: return Verdict::kFound;
      case Truth::kFalse: return Verdict::kNoHit;
      case Truth::kUnknown: break;
    }
    return Verdict::kNeedMore;
  }

  Verdict Finish() override {
    for (std::size_t i = 0; i < scanners_.size(); ++i) {
      if (states_[i] != WordState::kUnknown) continue;
      Take(i, scanners_[i]->Finish());
      if (states_[i] == WordState::kUnknown) states_[i] = WordState::kAbsent;
    }
    return words_.query.Evaluate(states_) == Truth::kTrue ? Verdict::kFound : Verdict::kNoHit;
  }

 private:
  void Take(std::size_t i, Verdict verdict) {
    if (verdict == Verdict::kFound) states_[i] = WordState::kFound;
    if (verdict == Verdict::kNoHit) states_[i] = WordState::kAbsent;
  }

  std::shared_ptr<const Matcher> matcher_;
  const CompiledWords& words_;
  std::vector<std::unique_ptr<ContentScanner>> scanners_;
  std::vector<WordState> states_;
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
  std::unique_ptr<char[]> buffer_;
};

}  // namespace

std::shared_ptr<const Matcher> CompileWords(const Query& query, VectorCode code) {
  return std::make_shared<WordsMatcher>(query, code);
}

const CompiledWords* WordsOf(const Matcher& matcher) {
  const auto* words = dynamic_cast<const WordsMatcher*>(&matcher);
  return words != nullptr ? &words->Compiled() : nullptr;
}

std::unique_ptr<ContentScanner> MakeWordsScanner(const std::shared_ptr<const Matcher>& matcher,
                                                 platform::StopFlags stop) {
  return std::make_unique<WordsScanner>(matcher, stop);
}

WordsInText::WordsInText(const CompiledWords& words)
    : words_(words), states_(words.words.size(), WordState::kUnknown) {}

Truth WordsInText::Line(std::string_view line) {
  for (std::size_t i = 0; i < words_.words.size(); ++i) {
    if (states_[i] == WordState::kUnknown &&
        words_.words[i]->FindInLine(line) != std::string_view::npos) {
      states_[i] = WordState::kFound;
    }
  }
  return words_.query.Evaluate(states_);
}

Truth WordsInText::End() {
  for (WordState& state : states_) {
    if (state == WordState::kUnknown) state = WordState::kAbsent;
  }
  return words_.query.Evaluate(states_);
}

}  // namespace kw
