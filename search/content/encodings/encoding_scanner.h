// encoding_scanner.h: the scanners of text that is not (only) UTF-8.
//
// NamedEncodingScanner reads every file as text in one encoding (GB18030,
// Big5, UTF-16LE or UTF-16BE), the query's: the keyword's form in that
// encoding, compiled once per search (matcher.h), is found on a line of the file's text, starting
// on a character of it. A keyword that the encoding cannot store is found nowhere.
//
// AutoEncodingScanner decides each file's encoding on its own, as
// AutoChoiceOf (text_forms.h) tells it from the file's first 1 KiB: a
// byte-order mark, UTF-16 told by its zero bytes, or else UTF-8 where the
// text is well-formed UTF-8 up to its end (its first 0x1A byte, or the end
// of the file) and GB18030 where it is not.
// A file is listed when the keyword's UTF-8 bytes are found as the UTF-8
// search finds them, whatever the decision, or when the keyword is found
// in the encoding decided. So `auto` lists every file that `utf-8` lists,
// and more, never fewer.
//
// Both read a file in blocks like KeywordScanner and look for the
// keyword's bytes with the block search's vector code (see form_matcher.h);
// memory stays at one block, the first 1 KiB and the keyword's length,
// however long the lines are.
//
//   AutoEncodingScanner scanner(kw::CompileQuery({"中文", kw::TextEncoding::kAuto}));
//   scanner.Reset();
//   ... read into FillArea(), Consume(n) until kFound or kNoHit ...
//   verdict = scanner.Finish();        // at the end of the file
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "search/content/content_options.h"
#include "search/content/content_scanner.h"
#include "search/content/encodings/form_matcher.h"
#include "search/content/encodings/text_forms.h"
#include "search/query/block_search.h"
#include "search/query/matcher.h"

namespace kw::encodings {

// StreamWindow is a scanner's one buffer: the bytes kept from the previous
// block, then the next block.
class StreamWindow {
 public:
  StreamWindow(std::size_t front, std::size_t block_size);
  void Reset() {
    kept_ = 0;
    size_ = 0;
    origin_ = 0;
  }
  char* FillArea() { return buffer_.get() + kept_; }
  std::size_t BlockSize() const { return block_size_; }
  // Add counts `count` bytes written at FillArea().
  void Add(std::size_t count) { size_ = kept_ + count; }
  const char* Data() const { return buffer_.get(); }
  std::size_t Size() const { return size_; }
  std::uint64_t Origin() const { return origin_; }
  // KeepAll keeps every byte for the next block; Keep the last `keep`.
  void KeepAll() { kept_ = size_; }
  void Keep(std::size_t keep);

 private:
  std::size_t block_size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t kept_ = 0;
  std::size_t size_ = 0;
  std::uint64_t origin_ = 0;
};

class NamedEncodingScanner final : public ContentScanner {
 public:
  // The matcher's query names one of kGb18030, kBig5, kUtf16Le, kUtf16Be.
  explicit NamedEncodingScanner(std::shared_ptr<const Matcher> matcher,
                                std::size_t block_size = 64 * 1024);

  bool CanMatch() const override { return matcher_.has_value(); }
  void Reset() override;
  char* FillArea() override { return window_.FillArea(); }
  std::size_t FillCapacity() const override { return window_.BlockSize(); }
  Verdict Consume(std::size_t count) override;
  Verdict Finish() override;

 private:
  std::shared_ptr<const Matcher> compiled_;
  std::optional<FormMatcher> matcher_;
  StreamWindow window_;
};

class AutoEncodingScanner final : public ContentScanner {
 public:
  explicit AutoEncodingScanner(std::shared_ptr<const Matcher> matcher,
                               std::size_t block_size = 64 * 1024);

  bool CanMatch() const override { return can_match_; }
  void Reset() override;
  char* FillArea() override { return window_.FillArea(); }
  std::size_t FillCapacity() const override { return window_.BlockSize(); }
  Verdict Consume(std::size_t count) override;
  Verdict Finish() override;

 private:
  void Decide();
  // Step scans the window; kNeedMore keeps its end for the next block.
  Verdict Step(bool last);

  std::shared_ptr<const Matcher> compiled_;
  bool can_match_;
  FormMatcher utf8_;
  std::optional<FormMatcher> gb18030_;  // only where its form differs from UTF-8's
  std::optional<FormMatcher> utf16le_;
  std::optional<FormMatcher> utf16be_;
  StreamWindow window_;

  // The current file.
  bool deciding_ = true;
  FormMatcher* gb_ = nullptr;     // the GB18030 form, where the file may be GB18030
  FormMatcher* utf16_ = nullptr;  // the UTF-16 form, where the file is UTF-16
  Utf8Check utf8_check_;          // of the text so far, where gb_ is set
  std::uint64_t checked_ = 0;     // bytes of the file fed to utf8_check_
};

}  // namespace kw::encodings
