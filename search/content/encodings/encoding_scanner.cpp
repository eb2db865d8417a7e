/*
 * Runs an encoded keyword over a file that arrives block by block and answers found, no hit or
 * need more. The caller writes each block behind the bytes kept from the last one; Consume scans
 * the whole window, lets the matchers move their offsets on, then cuts the window to the tail that
 * a hit across two blocks needs. One scanner follows a single form, the other the UTF-8 form
 * beside a GB18030 or UTF-16 form picked from the file's start. Reset comes before each file, and
 * Finish settles what its end left open.
 */
#include "search/content/encodings/encoding_scanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kw::encodings {

namespace {

using Verdict = ContentScanner::Verdict;

// FallbackForm stands in for the forms of a keyword that cannot match,
// which are never searched for.
const EncodedForm& FallbackForm() {
  // Built on the first call and kept until the program ends, so a FormMatcher may go on holding
  // its address.
  static const EncodedForm form(FormKind::kBytes, "x", BestVectorCode());
  return form;
}

std::optional<FormMatcher> FormOf(const Matcher& matcher, FormKind kind) {
  const EncodedForm* form = matcher.Form(kind);
  if (form == nullptr) return std::nullopt;
  return FormMatcher(*form);
}

}  // namespace

StreamWindow::StreamWindow(std::size_t front, std::size_t block_size)
    : block_size_(std::max<std::size_t>(block_size, 1)),
      buffer_(new char[front + block_size_]) {}

// Moves the last `keep` bytes to the front and counts the others into the origin: with 100 bytes
// and a keep of 10, byte 90 becomes byte 0 and the origin grows by 90. The two ranges may overlap,
// hence memmove. size_ keeps its old value until the next Add.
void StreamWindow::Keep(std::size_t keep) {
  keep = std::min(keep, size_);
  std::memmove(buffer_.get(), buffer_.get() + size_ - keep, keep);
  origin_ += size_ - keep;
  kept_ = keep;
}

// The named scanner.

NamedEncodingScanner::NamedEncodingScanner(std::shared_ptr<const Matcher> matcher,
                                           std::size_t block_size)
    : compiled_(std::move(matcher)),
      matcher_(compiled_->CanMatch()
                   ? FormOf(*compiled_, FormKindOf(compiled_->GetQuery().encoding))
                   : std::nullopt),
      window_(matcher_ ? matcher_->Keep() : 0, block_size) {}

void NamedEncodingScanner::Reset() {
  window_.Reset();
  if (matcher_) matcher_->Reset();
}

Verdict NamedEncodingScanner::Consume(std::size_t count) {
  if (!matcher_) return Verdict::kNoHit;
  window_.Add(count);
  matcher_->Scan(window_.Data(), window_.Size(), window_.Origin(), false);
  if (matcher_->Found()) return Verdict::kFound;
  if (matcher_->Ended()) return Verdict::kNoHit;
  const std::size_t keep = std::min(window_.Size(), matcher_->Keep());
  // The matcher must walk over the bytes about to be dropped while they are still here. In UTF-16
  // this walk may meet the end of the text, so Ended() is asked once more after it.
  matcher_->Advance(window_.Data(), window_.Size(), window_.Origin(),
                    window_.Origin() + window_.Size() - keep);
  if (matcher_->Ended()) return Verdict::kNoHit;
  window_.Keep(keep);
  return Verdict::kNeedMore;
}

Verdict NamedEncodingScanner::Finish() {
  if (!matcher_) return Verdict::kNoHit;
  // No new bytes come, so this sets the size back to the kept tail before the last scan.
  window_.Add(0);
  matcher_->Scan(window_.Data(), window_.Size(), window_.Origin(), true);
  return matcher_->Found() ? Verdict::kFound : Verdict::kNoHit;
}

// The automatic scanner.

AutoEncodingScanner::AutoEncodingScanner(std::shared_ptr<const Matcher> matcher,
                                         std::size_t block_size)
    : compiled_(std::move(matcher)),
      can_match_(compiled_->CanMatch()),
      // A keyword that cannot match is never searched for.
      utf8_(can_match_ ? *compiled_->Form(FormKind::kBytes) : FallbackForm()),
      gb18030_(FormOf(*compiled_, FormKind::kGb18030)),
      utf16le_(FormOf(*compiled_, FormKind::kUtf16Le)),
      utf16be_(FormOf(*compiled_, FormKind::kUtf16Be)),
      window_(kSniffBytes +
                  std::max({utf8_.Keep(), gb18030_ ? gb18030_->Keep() : 0,
                            utf16le_ ? utf16le_->Keep() : 0, utf16be_ ? utf16be_->Keep() : 0}),
              block_size) {
  // A keyword that GB18030 stores as UTF-8 does (ASCII) is found in GB18030
  // text only where the UTF-8 search finds it too.
  if (gb18030_ && compiled_->Form(FormKind::kGb18030)->SameAs(*compiled_->Form(FormKind::kBytes))) {
    gb18030_.reset();
  }
}

void AutoEncodingScanner::Reset() {
  window_.Reset();
  // The matchers keep their old state here; Decide resets the ones this file uses.
  deciding_ = true;
  gb_ = nullptr;
  utf16_ = nullptr;
  utf8_check_.Reset();
  checked_ = 0;
}

void AutoEncodingScanner::Decide() {
  deciding_ = false;
  utf8_.Reset();
  // The window still starts at the file's first byte: KeepAll leaves the origin at 0 while the
  // start is being gathered.
  const AutoChoice choice = AutoChoiceOf(SniffFileStart(window_.Data(), window_.Size()));
  switch (choice.kind) {
    case AutoChoice::kUtf8:
      break;
    case AutoChoice::kUtf16Le:
      utf16_ = utf16le_ ? &*utf16le_ : nullptr;
      if (utf16_) utf16_->Reset(choice.mark_bytes);
      break;
    case AutoChoice::kUtf16Be:
      utf16_ = utf16be_ ? &*utf16be_ : nullptr;
      if (utf16_) utf16_->Reset(choice.mark_bytes);
      break;
    case AutoChoice::kUtf8OrGb18030:
      gb_ = gb18030_ ? &*gb18030_ : nullptr;
      if (gb_) gb_->Reset();
      break;
  }
}

Verdict AutoEncodingScanner::Consume(std::size_t count) {
  if (!can_match_) return Verdict::kNoHit;
  window_.Add(count);
  if (deciding_) {
    if (window_.Size() < kSniffBytes) {
      // Small blocks pile up until the start is complete. Fewer than kSniffBytes bytes are kept,
      // and the buffer's front has room for them beside a full block.
      window_.KeepAll();
      return Verdict::kNeedMore;
    }
    Decide();
  }
  return Step(false);
}

Verdict AutoEncodingScanner::Finish() {
  if (!can_match_) return Verdict::kNoHit;
  window_.Add(0);
  if (deciding_) Decide();
  const Verdict verdict = Step(true);
  return verdict == Verdict::kFound ? Verdict::kFound : Verdict::kNoHit;
}

Verdict AutoEncodingScanner::Step(bool last) {
  const char* data = window_.Data();
  const std::size_t size = window_.Size();
  const std::uint64_t origin = window_.Origin();

  utf8_.Scan(data, size, origin, last);
  if (utf8_.Found()) return Verdict::kFound;
  if (utf16_ != nullptr) {
    utf16_->Scan(data, size, origin, last);
    if (utf16_->Found()) return Verdict::kFound;
  }
  if (gb_ != nullptr) {
    // Whether the text is UTF-8 is known only at its end: the first 0x1A
    // byte (where the UTF-8 search's text ends too) or the end of the file.
    if (utf8_check_.Valid()) {
      const std::uint64_t text_end = utf8_.Ended() ? utf8_.EndOffset() : origin + size;
      if (text_end > checked_) {
        // Kept bytes come again in the next window, so feeding goes on from checked_: with origin
        // 90, checked_ 100 and 60 bytes in the window, it feeds the 50 bytes from index 10.
        utf8_check_.Feed(data + (checked_ - origin), static_cast<std::size_t>(text_end - checked_));
        checked_ = text_end;
      }
      if (last || utf8_.Ended()) utf8_check_.End();
    }
    gb_->Scan(data, size, origin, last);
    // A GB18030 hit waits as long as the text may still be UTF-8. The bytes D6 D0 break UTF-8, so
    // a hit on them counts at once.
    if (gb_->Found() && !utf8_check_.Valid()) return Verdict::kFound;
  }
  if (last) return Verdict::kNoHit;

  // Done when every form has found its verdict: a GB18030 hit in text
  // that is UTF-8 to its end counts for nothing.
  const bool gb_done = gb_ == nullptr || gb_->Ended() || (gb_->Found() && utf8_.Ended());
  if (utf8_.Ended() && gb_done && (utf16_ == nullptr || utf16_->Done())) return Verdict::kNoHit;

  // The matchers share one window, so the longest tail that one of them needs is kept for all.
  std::size_t keep = utf8_.Keep();
  if (utf16_ != nullptr) keep = std::max(keep, utf16_->Keep());
  if (gb_ != nullptr) keep = std::max(keep, gb_->Keep());
  keep = std::min(keep, size);
  const std::uint64_t new_origin = origin + size - keep;
  utf8_.Advance(data, size, origin, new_origin);
  if (utf16_ != nullptr) utf16_->Advance(data, size, origin, new_origin);
  if (gb_ != nullptr) gb_->Advance(data, size, origin, new_origin);
  window_.Keep(keep);
  return Verdict::kNeedMore;
}

}  // namespace kw::encodings
