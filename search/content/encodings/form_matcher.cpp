/*
 * Finds one encoded form of the keyword in a stream of windows and decides whether each candidate
 * counts. The block search proposes a position; Scan then checks that a character starts there,
 * that the text has not ended before it and, for whole words, what stands on either side. State
 * between windows is held as stream offsets, so the same bytes may come again at another window
 * position. Advance must run before the caller drops bytes, because the character walk and the
 * search for the UTF-16 end both need to read them.
 */
#include "search/content/encodings/form_matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/utf8.h"
#include "search/content/encodings/text_forms.h"
#include "search/query/folding/character_folding.h"
#include "search/query/folding/word_edges.h"
#include "search/query/line_rules.h"

namespace kw::encodings {

namespace {

std::size_t LookaheadOf(FormKind kind) {
  switch (kind) {
    case FormKind::kGb18030:
      return 3;  // a four-byte character's last three bytes
    case FormKind::kBig5:
    case FormKind::kUtf16Le:  // the 0x00 after a 0x1A byte
    case FormKind::kUtf16Be:
      return 1;
    case FormKind::kBytes:
      break;
  }
  return 0;
}

}  // namespace

FormKind FormKindOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kGb18030:
      return FormKind::kGb18030;
    case TextEncoding::kBig5:
      return FormKind::kBig5;
    case TextEncoding::kUtf16Le:
      return FormKind::kUtf16Le;
    case TextEncoding::kUtf16Be:
      return FormKind::kUtf16Be;
    case TextEncoding::kUtf8:
    case TextEncoding::kAuto:
      break;
  }
  return FormKind::kBytes;
}

platform::TextCodec CodecOf(FormKind kind) {
  switch (kind) {
    case FormKind::kBig5:
      return platform::TextCodec::kBig5;
    case FormKind::kUtf16Le:
      return platform::TextCodec::kUtf16Le;
    case FormKind::kUtf16Be:
      return platform::TextCodec::kUtf16Be;
    case FormKind::kGb18030:
    case FormKind::kBytes:
      break;
  }
  return platform::TextCodec::kGb18030;
}

platform::TextCodec CodecOf(TextEncoding encoding) { return CodecOf(FormKindOf(encoding)); }

namespace {

// In UTF-16 the byte 0x1A may be half of a unit, such as U+4E1A, so stopping there would end the
// text too early; EndBefore looks for the whole unit instead.
bool StopsAtEndOfText(FormKind kind) {
  return kind != FormKind::kUtf16Le && kind != FormKind::kUtf16Be;
}

// Each set must hold at least one string, since front() is taken from it.
std::string FirstStrings(const CharacterSets& sets) {
  std::string bytes;
  for (const auto& strings : sets) bytes.append(strings.front());
  return bytes;
}

bool Literal(const CharacterSets& sets) {
  return std::all_of(sets.begin(), sets.end(), [](const auto& s) { return s.size() == 1; });
}

}  // namespace

// The later members are built from bytes_, not from the moved-from parameter, so bytes_ has to
// stay declared before them.
EncodedForm::EncodedForm(FormKind kind, std::string bytes, VectorCode code)
    : kind_(kind),
      bytes_(std::move(bytes)),
      most_bytes_(bytes_.size()),
      lookahead_(LookaheadOf(kind)),
      searcher_(bytes_, code, StopsAtEndOfText(kind)) {}

EncodedForm::EncodedForm(FormKind kind, CharacterSets sets, VectorCode code)
    : kind_(kind),
      bytes_(FirstStrings(sets)),
      most_bytes_(bytes_.size()),
      lookahead_(LookaheadOf(kind)),
      searcher_(bytes_, code, StopsAtEndOfText(kind)) {
  // A keyword none of whose characters has another form is searched for as
  // it stands, by the literal search.
  if (Literal(sets)) return;
  // The sets are moved away last, after bytes_ and the literal test have read them. The longest
  // hit may exceed the first strings, so most_bytes_ is taken again from the pattern.
  sets_.emplace(std::move(sets), code, StopsAtEndOfText(kind));
  most_bytes_ = sets_->MostBytes();
}

bool EncodedForm::SameAs(const EncodedForm& other) const {
  // Whole words read the characters beside a hit, which the encodings
  // write differently even where the hit's own bytes are the same.
  if (ContextBytes() > 0 || other.ContextBytes() > 0) return false;
  if (sets_.has_value() != other.sets_.has_value()) return false;
  if (!sets_) return bytes_ == other.bytes_;
  return sets_->Pattern() == other.sets_->Pattern();
}

// The sizes are copied here, so AskWholeWords has to be called on the form before a matcher is
// made from it; otherwise Keep() would leave no room for the characters beside a hit.
FormMatcher::FormMatcher(const EncodedForm& form)
    : form_(&form),
      kind_(form.Kind()),
      form_size_(form.MostBytes()),
      lookahead_(form.Lookahead()),
      context_(form.ContextBytes()) {}

// Offsets count from the stream's first byte even where text_start is greater; it just bars hits
// that start before it.
void FormMatcher::Reset(std::uint64_t text_start) {
  text_start_ = text_start;
  boundary_ = 0;
  before_boundary_ = kNoCharacter;
  checked_ = 0;
  found_ = false;
  ended_ = false;
  end_offset_ = 0;
}

void FormMatcher::Scan(const char* window, std::size_t n, std::uint64_t origin, bool last) {
  if (Done()) return;
  // Stops are decided only where the bytes they look at are all here.
  const std::size_t limit = last ? n : (n > lookahead_ ? n - lookahead_ : 0);
  std::size_t from = 0;
  while (from < limit) {
    const BlockStop stop = form_->Find(window + from, limit - from);
    if (stop.kind == BlockStop::kNothing) return;
    const std::size_t at = from + stop.position;
    if (stop.kind == BlockStop::kEndOfText) {
      // GB18030, Big5 and UTF-8: 0x1A is never part of a longer character.
      ended_ = true;
      end_offset_ = origin + at;
      return;
    }
    if (StartsCharacter(window, n, origin, at)) {
      // The UTF-16 search runs past the end of the text, so the units before the hit are checked
      // before it may count.
      if (EndBefore(window, n, origin, at)) return;
      switch (context_ == 0 ? Sides::kHold : SidesOf(window, n, origin, at, last)) {
        case Sides::kHold:
          found_ = true;
          return;
        case Sides::kUndecided:
          return;  // the next window has what follows
        case Sides::kFail:
          break;
      }
    }
    // Goes on one byte further, not one hit further, as a true hit may overlap a rejected one.
    // With the form D0 D0 in the GB18030 text D6 D0 D0 D0, the hit at 1 lies inside a character
    // and the one at 2 counts.
    from = at + 1;
  }
}

bool FormMatcher::EndBefore(const char* window, std::size_t n, std::uint64_t origin,
                            std::size_t to) {
  if (kind_ != FormKind::kUtf16Le && kind_ != FormKind::kUtf16Be) return false;
  const bool little = kind_ == FormKind::kUtf16Le;
  // checked_ must not lie before the origin, or this subtraction wraps; Advance sees to that
  // before each cut.
  const std::size_t from = static_cast<std::size_t>(checked_ - origin);
  // The units that start in [from, to); the last one's second byte is
  // still in the window.
  const std::size_t bytes_end = to + 1 < n ? to + 1 : n;
  std::size_t at = from;
  while (at < bytes_end) {
    const void* found = std::memchr(window + at, kTextEnd, bytes_end - at);
    if (found == nullptr) break;
    const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(found) - window);
    const bool odd = (origin + q) % 2 == 1;
    const std::size_t unit = odd ? q - 1 : q;  // from is even, so unit >= from
    // Little-endian stores the unit as 1A 00 with 1A at an even offset, big-endian as 00 1A with
    // 1A at an odd one. In big-endian 4E 1A 00 1A, the 1A at 1 follows 4E and is passed over,
    // while the one at 3 ends the text at offset 2. The parity test comes before the neighbour is
    // read, so a 1A at window position 0 does not read in front of the window.
    if (unit < to && odd != little && window[little ? q + 1 : q - 1] == 0) {
      ended_ = true;
      end_offset_ = origin + unit;
      return true;
    }
    at = q + 1;
  }
  const std::uint64_t reached = origin + to;
  // Rounds up to a unit's start: after reaching 7, the unit at 6 has been looked at and the next
  // begins at 8.
  if (reached > checked_) checked_ = reached + reached % 2;
  return false;
}

// UTF-16 needs just an even offset, while GB18030 and Big5 have to be walked from a known
// boundary. That walk moves boundary_, and WordBefore relies on it afterwards.
bool FormMatcher::StartsCharacter(const char* window, std::size_t n, std::uint64_t origin,
                                  std::size_t at) {
  const std::uint64_t offset = origin + at;
  if (offset < text_start_) return false;
  switch (kind_) {
    case FormKind::kBytes:
      return true;
    case FormKind::kUtf16Le:
    case FormKind::kUtf16Be:
      return offset % 2 == 0;
    case FormKind::kGb18030:
    case FormKind::kBig5:
      break;
  }
  if (offset < boundary_) return false;  // inside the character that ends there
  WalkTo(window, n, origin, at);
  return boundary_ == offset;
}

// Takes the nearest byte behind `target` that stands alone, then steps character by character. In
// D6 D0 0A D6 D0 with target 5, the line feed gives a start at 3, and one step of two bytes
// reaches 5. If `target` lies inside a character, boundary_ ends up past it, which tells
// StartsCharacter to refuse the hit.
void FormMatcher::WalkTo(const char* window, std::size_t n, std::uint64_t origin,
                         std::size_t target) {
  const std::size_t known = static_cast<std::size_t>(boundary_ - origin);
  if (known >= target) return;
  const bool gb = kind_ == FormKind::kGb18030;
  // Start from the last byte before `target` that stands alone, if it lies
  // after the known start: in ordinary text a space or line end is near.
  std::size_t at = known;
  std::uint64_t before = before_boundary_;
  for (std::size_t i = target; i > known; --i) {
    const auto c = static_cast<unsigned char>(window[i - 1]);
    if (gb ? IsGbHardByte(c) : IsBig5HardByte(c)) {
      at = i;
      before = origin + i - 1;  // the byte that stands alone
      break;
    }
  }
  while (at < target) {
    before = origin + at;
    at += gb ? GbCharLength(window + at, n - at) : Big5CharLength(window + at, n - at);
  }
  boundary_ = origin + at;
  before_boundary_ = before;
}

namespace {

// WordOf: 1 where `c` is a word character, else 0.
int WordOf(char32_t c) { return folding::IsWordCharacter(c) ? 1 : 0; }

// WordOfEncoded classifies one GB18030 or Big5 character.
int WordOfEncoded(std::string_view bytes, FormKind kind) {
  // A single byte from 0x80 up is classified as character 0; passed on as it is, a signed char
  // would turn into a huge code point.
  if (bytes.size() == 1) return WordOf(static_cast<unsigned char>(bytes[0]) < 0x80 ? bytes[0] : 0);
  std::string utf8;
  // Bytes that decode to no character count as no word character, so they do not spoil a hit
  // beside them.
  if (!platform::DecodeCharacter(bytes, CodecOf(kind), &utf8)) return 0;
  return folding::Utf8WordAt(utf8, 0, true);
}

unsigned Unit(const char* p, bool little) {
  const auto a = static_cast<unsigned char>(p[0]);
  const auto b = static_cast<unsigned char>(p[1]);
  return little ? a | (b << 8) : (a << 8) | b;
}

}  // namespace

FormMatcher::Sides FormMatcher::SidesOf(const char* window, std::size_t n, std::uint64_t origin,
                                        std::size_t at, bool last) const {
  const EncodedForm& form = *form_;
  if (form.WordStart()) {
    const int before = WordBefore(window, origin, at);
    // A hit whose character before is gone was decided in an earlier window.
    if (before != 0) return Sides::kFail;
  }
  if (form.WordEnd()) {
    // The hit's own length is asked for, because a folded hit may be longer or shorter than the
    // first strings.
    const int after = WordAt(window, n, at + form.MatchLength(window, n, at), last);
    if (after < 0) return Sides::kUndecided;
    if (after > 0) return Sides::kFail;
  }
  return Sides::kHold;
}

// For GB18030 and Big5 this is valid just after StartsCharacter has accepted the same position,
// since it reads the character that ends at boundary_.
int FormMatcher::WordBefore(const char* window, std::uint64_t origin, std::size_t at) const {
  const std::uint64_t offset = origin + at;
  if (offset <= text_start_) return 0;
  switch (kind_) {
    case FormKind::kBytes:
      return folding::Utf8WordBefore(std::string_view(window, at), at, origin == 0);
    case FormKind::kUtf16Le:
    case FormKind::kUtf16Be: {
      const bool little = kind_ == FormKind::kUtf16Le;
      if (at < 2) return -1;
      const unsigned low = Unit(window + at - 2, little);
      if (low < 0xDC00 || low > 0xDFFF) return low >= 0xD800 && low < 0xDC00 ? 0 : WordOf(low);
      // A trail surrogate needs two more bytes before it. At offset 2 the subtraction wraps to a
      // huge number, and the second test catches that case.
      if (offset - 4 < text_start_ || offset < 4) return 0;
      if (at < 4) return -1;
      const unsigned high = Unit(window + at - 4, little);
      if (high < 0xD800 || high > 0xDBFF) return 0;
      // Joins the pair into one code point: D840 DC00 gives 0x10000 + 0x10000 + 0 = 0x20000.
      return WordOf(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
    }
    case FormKind::kGb18030:
    case FormKind::kBig5:
      break;
  }
  if (before_boundary_ == kNoCharacter) return 0;
  if (before_boundary_ < origin) return -1;
  const std::size_t from = static_cast<std::size_t>(before_boundary_ - origin);
  return WordOfEncoded(std::string_view(window + from, at - from), kind_);
}

// At the end of the stream a missing or cut UTF-16 character counts as none; before the end it
// gives -1, and Scan leaves the hit for the next window.
int FormMatcher::WordAt(const char* window, std::size_t n, std::size_t at, bool last) const {
  if (at >= n) return last ? 0 : -1;
  const std::size_t available = n - at;
  switch (kind_) {
    case FormKind::kBytes:
      return folding::Utf8WordAt(std::string_view(window, n), at, last);
    case FormKind::kUtf16Le:
    case FormKind::kUtf16Be: {
      const bool little = kind_ == FormKind::kUtf16Le;
      if (available < 2) return last ? 0 : -1;
      const unsigned high = Unit(window + at, little);
      if (high < 0xD800 || high > 0xDFFF) return WordOf(high);
      if (high > 0xDBFF) return 0;
      if (available < 4) return last ? 0 : -1;
      const unsigned low = Unit(window + at + 2, little);
      if (low < 0xDC00 || low > 0xDFFF) return 0;
      return WordOf(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
    }
    case FormKind::kGb18030:
    case FormKind::kBig5:
      break;
  }
  const bool gb = kind_ == FormKind::kGb18030;
  // A character cut off by the window's end is known only in the next.
  if (!last && available < (gb ? 4u : 2u)) return -1;
  const std::size_t length =
      gb ? GbCharLength(window + at, available) : Big5CharLength(window + at, available);
  return WordOfEncoded(std::string_view(window + at, length), kind_);
}

// Brings boundary_ and, in UTF-16, checked_ up to the new origin, as later calls subtract the
// origin from them. The UTF-16 check may mark the text ended here, so the caller has to look at
// Ended() again.
void FormMatcher::Advance(const char* window, std::size_t n, std::uint64_t origin,
                          std::uint64_t new_origin) {
  if (Done()) return;
  if ((kind_ == FormKind::kGb18030 || kind_ == FormKind::kBig5) && boundary_ < new_origin) {
    WalkTo(window, n, origin, static_cast<std::size_t>(new_origin - origin));
  }
  if (checked_ < new_origin) {
    EndBefore(window, n, origin, static_cast<std::size_t>(new_origin - origin));
  }
}

}  // namespace kw::encodings
