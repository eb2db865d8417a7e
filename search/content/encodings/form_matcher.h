// form_matcher.h: finds the keyword, in one encoding's bytes, on the lines
// of a stream read window by window.
//
// An EncodedForm is the keyword as one encoding stores it (its "form"),
// compiled once per search into the search's matcher (matcher.h) and
// shared, read-only, by every thread. A FormMatcher follows one stream
// against one form: it looks for the form's bytes with the block search's vector code (see
// block_search.h), which stops at the first hit or 0x1A byte. Only there
// does it look at the text around: whether the hit starts on a character
// boundary of the encoding (see text_forms.h). In UTF-16 a 0x1A byte is
// often half of a character, so the search there looks for the form alone
// and, at a hit, for the unit 0x001A in the units before it. A form holds no line end, and a
// hit that starts on a boundary covers whole characters, so it lies within
// one line: no line is ever split or held.
//
// The window is the caller's: the last Keep() bytes of one window come
// again at the front of the next (a hit may straddle two blocks, and a
// boundary check looks a few bytes ahead), and the matcher keeps only
// stream offsets. Memory stays at the form's length whatever the lines.
//
//   const EncodedForm* form = matcher->Form(FormKind::kGb18030);  // or null
//   FormMatcher gb(*form);
//   gb.Reset();
//   gb.Scan(window, n, origin, /*last=*/false);
//   if (gb.Found()) ...;
//   gb.Advance(window, n, origin, origin + n - keep);   // before the front is cut
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text_codec.h"
#include "search/content/content_options.h"
#include "search/query/block_search.h"
#include "search/query/folding/pattern_search.h"

namespace kw::encodings {

enum class FormKind {
  kBytes,    // every byte starts a character: the UTF-8 search's rules
  kGb18030,
  kBig5,
  kUtf16Le,
  kUtf16Be,
};

// FormKindOf is the form that `encoding` stores text in (kBytes for
// kUtf8 and kAuto, which look for the keyword's own bytes first).
FormKind FormKindOf(TextEncoding encoding);
// CodecOf is the converter of `encoding`, one of kGb18030, kBig5,
// kUtf16Le, kUtf16Be.
platform::TextCodec CodecOf(TextEncoding encoding);
// CodecOf(FormKind) is the same for a form other than kBytes.
platform::TextCodec CodecOf(FormKind kind);

// EncodedForm is immutable once made; any number of FormMatchers and
// threads may use one at once.
class EncodedForm {
 public:
  // `bytes` is not empty and holds no line end of the encoding.
  EncodedForm(FormKind kind, std::string bytes, VectorCode code);
  // A folding search's form: each of the keyword's characters as the set
  // of the encoding's strings it may be written as (pattern_search.h); a
  // set with one string throughout is the literal form.
  EncodedForm(FormKind kind, CharacterSets sets, VectorCode code);

  FormKind Kind() const { return kind_; }
  // Bytes: a literal form's bytes; a folded form's are its first strings.
  const std::string& Bytes() const { return bytes_; }
  // MostBytes is the longest hit.
  std::size_t MostBytes() const { return most_bytes_; }
  // Lookahead is how many bytes after a position its checks read.
  std::size_t Lookahead() const { return lookahead_; }
  // Find is the block search for the form (and, but in UTF-16, 0x1A).
  BlockStop Find(const char* data, std::size_t size) const {
    return sets_ ? sets_->Find(data, size) : searcher_.Find(data, size);
  }
  // SameAs: both forms find the same hits at the same places (never for
  // whole words, whose sides each encoding reads its own way).
  bool SameAs(const EncodedForm& other) const;
  // MatchLength is the length of the hit Find found at data[at].
  std::size_t MatchLength(const char* data, std::size_t size, std::size_t at) const {
    return sets_ ? sets_->MatchAt(data, size, at) : bytes_.size();
  }

  // Whole words: a hit whose first (last) character is a word character
  // counts only where the character before (after) it is none
  // (folding/character_folding.h); the text's start and end are none.
  void AskWholeWords(bool at_start, bool at_end) {
    word_start_ = at_start;
    word_end_ = at_end;
  }
  bool WordStart() const { return word_start_; }
  bool WordEnd() const { return word_end_; }
  // ContextBytes: the most bytes of a character beside a hit that decide it.
  std::size_t ContextBytes() const { return word_start_ || word_end_ ? 4 : 0; }

 private:
  FormKind kind_;
  std::string bytes_;
  std::size_t most_bytes_;
  std::size_t lookahead_;
  BlockSearcher searcher_;
  std::optional<PatternSearcher> sets_;
  bool word_start_ = false;
  bool word_end_ = false;
};

class FormMatcher {
 public:
  // `form` outlives the matcher (the search's matcher owns it).
  explicit FormMatcher(const EncodedForm& form);

  // Reset forgets the previous stream; hits before `text_start` (a
  // byte-order mark) do not count.
  void Reset(std::uint64_t text_start = 0);

  // Keep is how many bytes at a window's end the next window must repeat.
  std::size_t Keep() const { return form_size_ - 1 + lookahead_ + 2 * context_; }

  bool Found() const { return found_; }
  // Ended: the text ended (its 0x1A character) before any hit.
  bool Ended() const { return ended_; }
  bool Done() const { return found_ || ended_; }
  // EndOffset: the stream offset of that 0x1A, once Ended().
  std::uint64_t EndOffset() const { return end_offset_; }

  // Scan looks at window[0, n), whose first byte is the stream's byte
  // `origin`. Without `last` it leaves the hits within the last Keep()
  // bytes for the next window; with it, n bytes are all there is.
  void Scan(const char* window, std::size_t n, std::uint64_t origin, bool last);

  // Advance is called before the window is cut to start at `new_origin`
  // (at most n - Keep() further on).
  void Advance(const char* window, std::size_t n, std::uint64_t origin,
               std::uint64_t new_origin);

 private:
  bool StartsCharacter(const char* window, std::size_t n, std::uint64_t origin, std::size_t at);
  // EndBefore looks for the unit 0x001A among the UTF-16 units that start
  // from checked_ up to window position `to`, and marks the text ended at
  // the first.
  bool EndBefore(const char* window, std::size_t n, std::uint64_t origin, std::size_t to);
  // WalkTo moves boundary_ forward to the first character start at or
  // after window position `target`, from the last byte that is sure to
  // stand alone.
  void WalkTo(const char* window, std::size_t n, std::uint64_t origin, std::size_t target);
  // Sides tells, for a hit at window position `at` that starts a
  // character, whether the characters beside it let it count (whole
  // words), or whether that waits for the next window.
  enum class Sides { kHold, kFail, kUndecided };
  Sides SidesOf(const char* window, std::size_t n, std::uint64_t origin, std::size_t at,
                bool last) const;
  // The character before window position `at`, and the one at `at`:
  // 1 a word character, 0 another or none, -1 not known here.
  int WordBefore(const char* window, std::uint64_t origin, std::size_t at) const;
  int WordAt(const char* window, std::size_t n, std::size_t at, bool last) const;

  const EncodedForm* form_;
  FormKind kind_;
  std::size_t form_size_;
  std::size_t lookahead_;  // bytes after a position that its checks read
  std::size_t context_;    // bytes beside a hit that decide it
  std::uint64_t text_start_ = 0;
  // A known character start, at or after the window's origin (GB18030 and
  // Big5).
  std::uint64_t boundary_ = 0;
  // The start of the character that ends at boundary_, or kNoCharacter at
  // the text's start (GB18030 and Big5, for whole words).
  static constexpr std::uint64_t kNoCharacter = ~std::uint64_t{0};
  std::uint64_t before_boundary_ = kNoCharacter;
  // UTF-16: the units before this even offset hold no 0x001A.
  std::uint64_t checked_ = 0;
  bool found_ = false;
  bool ended_ = false;
  std::uint64_t end_offset_ = 0;
};

}  // namespace kw::encodings
