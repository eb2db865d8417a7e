#include "search/query/pattern_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <limits>
#include <new>
#include <thread>

#include "search/query/line_rules.h"

namespace kw {

namespace {

using encodings::EncodedForm;
using encodings::FormKind;

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Utf8Length is the length of the character whose first byte is `lead`
// (1 for a byte that starts none, so that the scan moves on).
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// QuantifierAt reads a quantifier at pattern[i]: its length (0: none) and
// whether it allows no repeat at all.
std::size_t QuantifierAt(std::string_view p, std::size_t i, bool* optional) {
  if (i >= p.size()) return 0;
  std::size_t n = 0;
  if (p[i] == '?' || p[i] == '*') {
    *optional = true;
    n = 1;
  } else if (p[i] == '+') {
    *optional = false;
    n = 1;
  } else if (p[i] == '{') {
    // {n}, {n,} or {n,m}; anything else is a plain "{" (as PCRE2 10.42
    // reads it).
    std::size_t j = i + 1;
    const std::size_t digits_from = j;
    while (j < p.size() && IsDigit(p[j])) ++j;
    if (j == digits_from) return 0;
    const bool zero = p.substr(digits_from, j - digits_from).find_first_not_of('0') ==
                      std::string_view::npos;
    if (j < p.size() && p[j] == ',') {
      ++j;
      while (j < p.size() && IsDigit(p[j])) ++j;
    }
    if (j >= p.size() || p[j] != '}') return 0;
    *optional = zero;
    n = j + 1 - i;
  } else {
    return 0;
  }
  // A lazy or possessive mark belongs to the quantifier.
  if (i + n < p.size() && (p[i + n] == '?' || p[i + n] == '+')) ++n;
  return n;
}

}  // namespace

std::string RequiredLiteral(std::string_view p) {
  // Options inside the pattern ((?i), (?x)), alternatives and quoting can
  // change what the characters around them mean: no literal is sure.
  if (p.find("(?") != std::string_view::npos || p.find("(*") != std::string_view::npos ||
      p.find("\\Q") != std::string_view::npos || p.find("\\E") != std::string_view::npos) {
    return {};
  }
  std::string best;
  std::string run;
  int depth = 0;
  auto end_run = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    // The atom at i: a literal character (`literal`) or something else.
    std::string literal;
    std::size_t next = i + 1;
    bool is_literal = false;
    switch (c) {
      case '|':
        return {};
      case '(':
        ++depth;
        end_run();
        break;
      case ')':
        if (depth > 0) --depth;
        end_run();
        break;
      case '[': {
        // A class: skip to its "]" (a "]" first is a member; POSIX names and
        // escapes hold brackets of their own).
        std::size_t j = i + 1;
        if (j < p.size() && p[j] == '^') ++j;
        if (j < p.size() && p[j] == ']') ++j;
        while (j < p.size() && p[j] != ']') {
          if (p[j] == '\\') {
            j += 2;
          } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
            const std::size_t close = p.find(":]", j + 2);
            j = close == std::string_view::npos ? p.size() : close + 2;
          } else {
            ++j;
          }
        }
        next = j + 1;
        end_run();
        break;
      }
      case '\\': {
        if (i + 1 >= p.size()) return best;
        const char e = p[i + 1];
        if (IsAsciiAlnum(e)) {
          // A class (\d), an assertion (\b), a character by its code (\x41,
          // \x{4e00}, \101), a back reference (\1, \g{-1}, \k<name>), a
          // property (\pL, \p{Han}): none is a plain character here.
          std::size_t j = i + 2;
          auto bracketed = [&] {
            if (j >= p.size() || (p[j] != '{' && p[j] != '<' && p[j] != '\'')) return false;
            const char close = p[j] == '{' ? '}' : p[j] == '<' ? '>' : '\'';
            const std::size_t at = p.find(close, j + 1);
            j = at == std::string_view::npos ? p.size() : at + 1;
            return true;
          };
          if (IsDigit(e)) {
            while (j < p.size() && IsDigit(p[j])) ++j;
          } else if (e == 'x') {
            if (!bracketed()) {
              for (int k = 0; k < 2 && j < p.size() && std::isxdigit(static_cast<unsigned char>(p[j])); ++k) ++j;
            }
          } else if (e == 'c') {
            if (j < p.size()) ++j;
          } else if (e == 'p' || e == 'P') {
            if (!bracketed() && j < p.size()) ++j;
          } else if (e == 'g' || e == 'k' || e == 'N' || e == 'o') {
            if (!bracketed()) {
              if (j < p.size() && (p[j] == '-' || p[j] == '+')) ++j;
              while (j < p.size() && IsDigit(p[j])) ++j;
            }
          }
          next = j;
          end_run();
        } else {
          const std::size_t length = Utf8Length(static_cast<unsigned char>(e));
          literal.assign(p.substr(i + 1, length));
          next = i + 1 + length;
          is_literal = true;
        }
        break;
      }
      case '.':
      case '^':
      case '$':
      case '?':
      case '*':
      case '+':
        end_run();
        break;
      default: {
        const std::size_t length = Utf8Length(static_cast<unsigned char>(c));
        literal.assign(p.substr(i, length));
        next = i + length;
        is_literal = true;
        break;
      }
    }
    if (is_literal && (literal.size() != 1 || !IsLineBreak(literal[0]))) {
      bool optional = false;
      const std::size_t quantifier = QuantifierAt(p, next, &optional);
      if (depth == 0 && !(quantifier > 0 && optional)) run.append(literal);
      if (depth > 0 || quantifier > 0) end_run();
      next += quantifier;
    } else if (is_literal) {
      end_run();
    } else {
      // A quantifier after a group, a class or an escape repeats it.
      bool optional = false;
      next += QuantifierAt(p, next, &optional);
    }
    i = next;
  }
  end_run();
  return best;
}

namespace {

// Scratch is what one match needs of its own: match data (one pair of
// offsets: where a hit starts is all the search needs), and a match context
// with the limits and the JIT's stack. A matcher keeps a few, each taken by
// one thread at a time: no thread-local state (whose destructors not every
// platform's threads run safely at exit), no lock on the way to a match.
struct Scratch {
  std::atomic<bool> busy{false};
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;  // null: the JIT's default on the machine stack

  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { Free(); }

  // Ready makes what is missing; false where memory ran out.
  bool Ready(bool jit) {
    if (data != nullptr) return true;
    data = pcre2_match_data_create(1, nullptr);
    context = pcre2_match_context_create(nullptr);
    if (jit) jit_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (data == nullptr || context == nullptr) {
      Free();
      return false;
    }
    pcre2_set_match_limit(context, kPatternMatchLimit);
    pcre2_set_depth_limit(context, kPatternDepthLimit);
    if (jit_stack != nullptr) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    return true;
  }

  void Free() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(jit_stack);
    data = nullptr;
    context = nullptr;
    jit_stack = nullptr;
  }
};

// kScratches: more threads than this match at once only where a search has
// more jobs; the rest then make a scratch for each match.
constexpr std::size_t kScratches = 64;

// CharacterOffset turns PCRE2's offset in code units into one in
// characters, where the pattern is UTF-8.
std::size_t CharacterOffset(std::string_view pattern, std::size_t offset) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < offset && i < pattern.size(); ++i) {
    if ((static_cast<unsigned char>(pattern[i]) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

class PatternMatcher final : public Matcher {
 public:
  PatternMatcher(const Query& query, VectorCode code)
      : Matcher(query), prefilter_("x", code) {
    const std::string& pattern = query.keyword;
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (query.ignore_case) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                          &error, &offset, nullptr);
    if (code_ == nullptr) {
      if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
      PCRE2_UCHAR message[256];
      if (pcre2_get_error_message(error, message, sizeof message) < 0) message[0] = 0;
      error_ = "the pattern does not compile at offset " +
               std::to_string(CharacterOffset(pattern, offset)) + ": " +
               reinterpret_cast<const char*>(message);
      return;
    }
    if (query.whole_words) {
      // Whole words, by the rule of the keyword's (folding_matcher.h): a
      // hit that begins or ends with a letter, digit or "_" of an
      // alphabetic script has none of those beside it there; a Chinese,
      // Japanese or Korean end, or punctuation, needs nothing. The pattern
      // compiled as given above, so that an error names its own offset.
      pcre2_code_free(code_);
      const std::string word = "(?:(?![\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Hangul}])[\\p{L}\\p{N}_])";
      const std::string wrapped = "(?:(?=" + word + ")(?<!" + word + ")|(?!" + word + "))(?:" +
                                  pattern + ")(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word +
                                  "))";
      code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wrapped.data()), wrapped.size(), options,
                            &error, &offset, nullptr);
      if (code_ == nullptr) {
        if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
        error_ = "the pattern does not compile as whole words";
        return;
      }
    }
    // Without a JIT (a system that forbids memory that is both written and
    // run), the interpreter matches the same.
    jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;

    const std::string literal = query.ignore_case ? std::string() : RequiredLiteral(pattern);
    if (!literal.empty()) {
      prefilter_ = BlockSearcher(literal, code);
      every_line_ = false;
      literal_bytes_ = literal.size();
    }
  }

  ~PatternMatcher() override { pcre2_code_free(code_); }

  bool CanMatch() const override { return code_ != nullptr; }
  // A hit may cover a whole line: the readers keep the line.
  std::size_t MostHitBytes() const override {
    return CanMatch() ? std::numeric_limits<std::size_t>::max() / 4 : 0;
  }

  std::size_t FindInLine(std::string_view text) const override {
    HitSpan hit;
    return Match(text, 0, &hit) ? hit.begin : std::string_view::npos;
  }

  // Every match of the line, each looked for from the end of the one
  // before; an empty one marks nothing and the next is looked for a
  // character on. A pattern sees the whole line: `edges` say nothing new.
  void HitsInLine(std::string_view text, std::size_t from, TextEdges /*edges*/,
                  std::vector<HitSpan>* hits) const override {
    if (code_ == nullptr) return;
    HitSpan hit;
    while (from <= text.size() && Match(text, from, &hit)) {
      if (hit.end > hit.begin) {
        hits->push_back(hit);
        from = hit.end;
        continue;
      }
      // (\K may even put the start after the end.)
      from = std::max(hit.begin, hit.end) + 1;
      while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) {
        ++from;
      }
    }
  }

  BlockStop FindInBlock(const char* data, std::size_t size) const override {
    if (code_ == nullptr) return {};
    return prefilter_.Find(data, size);
  }

  // The pattern has no form in another encoding: its scanners match the
  // decoded text.
  const EncodedForm* Form(FormKind /*kind*/) const override { return nullptr; }
  bool EncodingStoresKeyword() const override { return true; }
  // What decodes to no character must match nothing, as bytes that are
  // not UTF-8 match nothing in a file's own text.
  bool MatchesReplacementCharacter() const override { return true; }

  bool WholeLines() const override { return true; }
  bool EveryLineIsCandidate() const override { return every_line_; }
  std::size_t CandidateBytes() const override { return literal_bytes_; }
  std::string CompileError() const override { return error_; }
  std::uint64_t LimitedLines() const override {
    return limited_lines_.load(std::memory_order_relaxed);
  }

 private:
  // Match looks for the first match in `text` that starts at or after
  // `from` (what stands before still counts for look-behinds and \b).
  bool Match(std::string_view text, std::size_t from, HitSpan* hit) const {
    if (code_ == nullptr) return false;
    Scratch* taken = Take();
    Scratch own;  // where every scratch is taken
    Scratch& scratch = taken != nullptr ? *taken : own;
    struct Giver {
      Scratch* taken;
      ~Giver() {
        if (taken != nullptr) taken->busy.store(false, std::memory_order_release);
      }
    } give_back{taken};
    if (!scratch.Ready(jit_)) throw std::bad_alloc();
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const int rc = jit_ ? pcre2_jit_match(code_, subject, text.size(), from, 0, scratch.data,
                                          scratch.context)
                        : pcre2_match(code_, subject, text.size(), from, 0, scratch.data,
                                      scratch.context);
    if (rc >= 0) {
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.data);
      hit->begin = ovector[0];
      hit->end = ovector[1];
      return true;
    }
    switch (rc) {
      case PCRE2_ERROR_MATCHLIMIT:
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT:
      case PCRE2_ERROR_NOMEMORY:
        limited_lines_.fetch_add(1, std::memory_order_relaxed);
        break;
      default:
        break;
    }
    return false;
  }

  // Take is a scratch no other thread holds, or null where all are held:
  // each thread starts where its id points, so that it mostly finds its own.
  Scratch* Take() const {
    const std::size_t start = std::hash<std::thread::id>()(std::this_thread::get_id());
    for (std::size_t i = 0; i < kScratches; ++i) {
      Scratch& scratch = scratches_[(start + i) % kScratches];
      if (!scratch.busy.load(std::memory_order_relaxed) &&
          !scratch.busy.exchange(true, std::memory_order_acquire)) {
        return &scratch;
      }
    }
    return nullptr;
  }

  pcre2_code* code_ = nullptr;
  bool jit_ = false;
  mutable std::array<Scratch, kScratches> scratches_;
  std::string error_;
  BlockSearcher prefilter_;  // the literal every hit holds
  bool every_line_ = true;
  std::size_t literal_bytes_ = 0;
  mutable std::atomic<std::uint64_t> limited_lines_{0};
};

}  // namespace

std::shared_ptr<const Matcher> CompilePattern(const Query& query, VectorCode code) {
  return std::make_shared<PatternMatcher>(query, code);
}

}  // namespace kw
