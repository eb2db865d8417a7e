#include "search/lines/matching_lines_content.h"

#include <cstring>
#include <string>
#include <utility>

#include "common/utf8.h"
#include "search/content/encodings/decoded_text.h"
#include "search/content/encodings/text_forms.h"
#include "search/query/line_rules.h"

namespace kw {

namespace {

using encodings::DecodingFileSystem;

// What `auto` decides for one file (AutoChoiceOf): kUtf8 reads its bytes.
struct Decision {
  TextEncoding decided = TextEncoding::kUtf8;
  bool marked = false;  // a UTF-16 byte-order mark
  bool opened = false;
  bool stopped = false;
  int system_error = 0;
};

// Decide reads the file's first 1 KiB and, where that says nothing, its
// text up to its end (the first 0x1A byte) to tell UTF-8 from GB18030.
Decision Decide(platform::FileSystem& fs, const std::string& path, const std::atomic<bool>* stop) {
  Decision d;
  platform::FileHandle file;
  std::uint64_t size;
  if (fs.OpenReadIn(platform::kInvalidHandle, path, 0, platform::EntryKind::kUnknown, &file,
                    &size) != 0) {
    return d;
  }
  d.opened = true;
  constexpr std::size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> block(new char[kBlock]);
  std::size_t held = 0;
  bool at_end = false;
  const auto read_more = [&]() {
    std::size_t got = 0;
    d.system_error = fs.Read(file, block.get() + held, kBlock - held, &got);
    if (d.system_error != 0) return false;
    at_end = got == 0;
    held += got;
    return true;
  };
  while (held < encodings::kSniffBytes && !at_end) {
    if (!read_more()) break;
  }
  if (d.system_error == 0) {
    const encodings::AutoChoice choice =
        encodings::AutoChoiceOf(encodings::SniffFileStart(block.get(), held));
    d.marked = choice.mark_bytes > 0;
    switch (choice.kind) {
      case encodings::AutoChoice::kUtf8:
        break;
      case encodings::AutoChoice::kUtf16Le:
        d.decided = TextEncoding::kUtf16Le;
        break;
      case encodings::AutoChoice::kUtf16Be:
        d.decided = TextEncoding::kUtf16Be;
        break;
      case encodings::AutoChoice::kUtf8OrGb18030: {
        Utf8Check check;
        bool text_ended = false;
        for (;;) {
          const void* end = std::memchr(block.get(), kTextEnd, held);
          const std::size_t text =
              end == nullptr
                  ? held
                  : static_cast<std::size_t>(static_cast<const char*>(end) - block.get());
          check.Feed(block.get(), text);
          text_ended = end != nullptr;
          if (text_ended || at_end || !check.Valid()) break;
          if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            d.stopped = true;
            break;
          }
          held = 0;
          if (!read_more()) break;
        }
        check.End();
        if (!check.Valid()) d.decided = TextEncoding::kGb18030;
        break;
      }
    }
  }
  const int close_error = fs.Close(file);
  if (d.system_error == 0) d.system_error = close_error;
  return d;
}

class EncodingLineReader final : public MatchingLineReader {
 public:
  EncodingLineReader(std::shared_ptr<const Matcher> matcher, const MatchingLineLimits& limits)
      : limits_(limits),
        encoding_(matcher->GetQuery().encoding),
        strict_escape_(matcher->MatchesReplacementCharacter()),
        can_match_(matcher->CanMatch()),
        cache_(std::make_shared<encodings::CharacterCache>()),
        decoded_(MakeByteLineReader(matcher, limits)),
        bytes_(MakeByteLineReader(std::move(matcher), limits)) {}

  MatchingLinesResult Read(platform::FileSystem& fs, const std::string& path,
                           const std::atomic<bool>* stop, MatchingLineOutput& out) override {
    if (!can_match_) return {};
    if (encoding_ != TextEncoding::kAuto) {
      DecodingFileSystem decoding(fs, encoding_, false, strict_escape_, cache_);
      return decoded_->Read(decoding, path, stop, out);
    }
    const Decision d = Decide(fs, path, stop);
    MatchingLinesResult result;
    if (!d.opened) return result;
    if (d.system_error != 0 || d.stopped) {
      result.outcome = d.stopped ? MatchingLinesResult::kStopped : MatchingLinesResult::kRead;
      result.system_error = d.system_error;
      return result;
    }
    if (d.decided == TextEncoding::kUtf8) return bytes_->Read(fs, path, stop, out);
    DecodingFileSystem decoding(fs, d.decided, d.marked, strict_escape_, cache_);
    CountingLineOutput counted(out);
    result = decoded_->Read(decoding, path, stop, counted);
    if (result.outcome == MatchingLinesResult::kRead && result.system_error == 0 &&
        counted.Lines() == 0) {
      // Listed for the keyword's UTF-8 bytes, if at all.
      return bytes_->Read(fs, path, stop, out);
    }
    return result;
  }

  MatchingLineLimits Limits() const override { return limits_; }

 private:
  MatchingLineLimits limits_;
  TextEncoding encoding_;
  bool strict_escape_;
  bool can_match_;
  std::shared_ptr<encodings::CharacterCache> cache_;
  std::unique_ptr<MatchingLineReader> decoded_;
  std::unique_ptr<MatchingLineReader> bytes_;
};

}  // namespace

std::unique_ptr<MatchingLineReader> MakeEncodingLineReader(std::shared_ptr<const Matcher> matcher,
                                                           const MatchingLineLimits& limits) {
  return std::make_unique<EncodingLineReader>(std::move(matcher), limits);
}

}  // namespace kw
