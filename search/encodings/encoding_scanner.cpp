#include "search/encodings/encoding_scanner.h"

#include <algorithm>
#include <cstring>

#include "platform/text_codec.h"

namespace kw::encodings {

namespace {

using Verdict = platform::ContentScanner::Verdict;

std::optional<FormMatcher> FormIn(platform::TextCodec codec, FormKind kind,
                                  std::string_view keyword, VectorCode code) {
  if (!KeywordCanMatch(keyword)) return std::nullopt;
  std::string form;
  if (!platform::EncodeText(keyword, codec, &form) || form.empty()) return std::nullopt;
  return FormMatcher(kind, std::move(form), code);
}

std::optional<FormMatcher> NamedForm(TextEncoding encoding, std::string_view keyword,
                                     VectorCode code) {
  switch (encoding) {
    case TextEncoding::kGb18030:
      return FormIn(platform::TextCodec::kGb18030, FormKind::kGb18030, keyword, code);
    case TextEncoding::kBig5:
      return FormIn(platform::TextCodec::kBig5, FormKind::kBig5, keyword, code);
    case TextEncoding::kUtf16Le:
      return FormIn(platform::TextCodec::kUtf16Le, FormKind::kUtf16Le, keyword, code);
    case TextEncoding::kUtf16Be:
      return FormIn(platform::TextCodec::kUtf16Be, FormKind::kUtf16Be, keyword, code);
    case TextEncoding::kUtf8:
    case TextEncoding::kAuto:
      break;
  }
  return std::nullopt;
}

}  // namespace

StreamWindow::StreamWindow(std::size_t front, std::size_t block_size)
    : block_size_(std::max<std::size_t>(block_size, 1)),
      buffer_(new char[front + block_size_]) {}

void StreamWindow::Keep(std::size_t keep) {
  keep = std::min(keep, size_);
  std::memmove(buffer_.get(), buffer_.get() + size_ - keep, keep);
  origin_ += size_ - keep;
  kept_ = keep;
}

bool KeywordCanMatch(std::string_view keyword) {
  return !keyword.empty() &&
         keyword.find_first_of(std::string_view("\r\n\x1A", 3)) == std::string_view::npos;
}

// The named scanner.

NamedEncodingScanner::NamedEncodingScanner(TextEncoding encoding, std::string_view keyword,
                                           std::size_t block_size, VectorCode code)
    : matcher_(NamedForm(encoding, keyword, code)),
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
  matcher_->Advance(window_.Data(), window_.Size(), window_.Origin(),
                    window_.Origin() + window_.Size() - keep);
  if (matcher_->Ended()) return Verdict::kNoHit;
  window_.Keep(keep);
  return Verdict::kNeedMore;
}

Verdict NamedEncodingScanner::Finish() {
  if (!matcher_) return Verdict::kNoHit;
  window_.Add(0);
  matcher_->Scan(window_.Data(), window_.Size(), window_.Origin(), true);
  return matcher_->Found() ? Verdict::kFound : Verdict::kNoHit;
}

// The automatic scanner.

AutoEncodingScanner::AutoEncodingScanner(std::string_view keyword, std::size_t block_size,
                                         VectorCode code)
    : can_match_(KeywordCanMatch(keyword)),
      // A keyword that cannot match is never searched for; the searcher
      // still needs a keyword of one byte or more.
      utf8_(FormKind::kBytes, can_match_ ? std::string(keyword) : std::string("x"), code),
      gb18030_(FormIn(platform::TextCodec::kGb18030, FormKind::kGb18030, keyword, code)),
      utf16le_(FormIn(platform::TextCodec::kUtf16Le, FormKind::kUtf16Le, keyword, code)),
      utf16be_(FormIn(platform::TextCodec::kUtf16Be, FormKind::kUtf16Be, keyword, code)),
      window_(kSniffBytes + std::max({utf8_.Keep(), gb18030_ ? gb18030_->Keep() : 0,
                                      utf16le_ ? utf16le_->Keep() : 0,
                                      utf16be_ ? utf16be_->Keep() : 0}),
              block_size) {
  std::string gb_form;
  // A keyword that GB18030 stores as UTF-8 does (ASCII) is found in GB18030
  // text only where the UTF-8 search finds it too.
  if (gb18030_ && platform::EncodeText(keyword, platform::TextCodec::kGb18030, &gb_form) &&
      gb_form == keyword) {
    gb18030_.reset();
  }
}

void AutoEncodingScanner::Reset() {
  window_.Reset();
  deciding_ = true;
  gb_ = nullptr;
  utf16_ = nullptr;
  utf8_check_.Reset();
  checked_ = 0;
}

void AutoEncodingScanner::Decide() {
  deciding_ = false;
  utf8_.Reset();
  switch (SniffFileStart(window_.Data(), window_.Size())) {
    case FileStart::kUtf8Mark:
      break;
    case FileStart::kUtf16LeMark:
      utf16_ = utf16le_ ? &*utf16le_ : nullptr;
      if (utf16_) utf16_->Reset(2);
      break;
    case FileStart::kUtf16BeMark:
      utf16_ = utf16be_ ? &*utf16be_ : nullptr;
      if (utf16_) utf16_->Reset(2);
      break;
    case FileStart::kUtf16LeZeros:
      utf16_ = utf16le_ ? &*utf16le_ : nullptr;
      if (utf16_) utf16_->Reset();
      break;
    case FileStart::kUtf16BeZeros:
      utf16_ = utf16be_ ? &*utf16be_ : nullptr;
      if (utf16_) utf16_->Reset();
      break;
    case FileStart::kUnmarked:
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
        utf8_check_.Feed(data + (checked_ - origin), static_cast<std::size_t>(text_end - checked_));
        checked_ = text_end;
      }
      if (last || utf8_.Ended()) utf8_check_.End();
    }
    gb_->Scan(data, size, origin, last);
    if (gb_->Found() && !utf8_check_.Valid()) return Verdict::kFound;
  }
  if (last) return Verdict::kNoHit;

  // Done when every form has found its verdict: a GB18030 hit in text
  // that is UTF-8 to its end counts for nothing.
  const bool gb_done = gb_ == nullptr || gb_->Ended() || (gb_->Found() && utf8_.Ended());
  if (utf8_.Ended() && gb_done && (utf16_ == nullptr || utf16_->Done())) return Verdict::kNoHit;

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
