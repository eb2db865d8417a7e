// Differential fuzz target: a found file's lines from the read that found
// it (same_read_lines.h) against a second read of the file by its reader,
// the model.
//
// Input layout: a flags byte (bit 0: a small alphabet; bit 1: `auto`
// instead of the file's bytes; bit 2: whole lines instead of excerpts;
// bits 3-4: at most 0 (all), 1, 2 or 3 lines; bits 5-6: how much is
// kept), a keyword length, a block size for the scanner and the fed
// reader, a seed for the sizes of the reads, the keyword, then the text.
// The scan reads in blocks of any size, and its reads come up short as a
// system's may; the model reads the file in its own blocks. The lines (each
// one's number and text, however it is cut into pieces), the count of those
// past the limit and (for the file's bytes) the verdict must agree; a file
// found without its lines (too large to keep) must still be found.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "common/place_labels.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/one_file_system.h"
#include "platform/batch_scan.h"
#include "search/content/encodings/encoding_scanner.h"
#include "search/content/keyword_scanner.h"
#include "search/lines/found_lines.h"
#include "search/lines/matching_lines.h"
#include "search/lines/matching_lines_content.h"
#include "search/lines/same_read_lines.h"

namespace {

using kw::fuzz::FuzzInput;

std::string Alphabetised(std::string bytes) {
  static constexpr char kAlphabet[] = {'a', 'b', '\r', '\n', '\x1A', '\xE4'};
  for (char& c : bytes) c = kAlphabet[static_cast<unsigned char>(c) % sizeof kAlphabet];
  return bytes;
}

// Written writes down the lines it gets, whatever pieces they come in.
class Written final : public kw::MatchingLineOutput {
 public:
  void BeginLine(const kw::LinePlace& place) override {
    text += kw::PlaceLabel(place) + ":";
  }
  void LineText(std::string_view piece) override { text.append(piece); }
  void EndLine() override { text += "\n"; }
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::size_t keyword_length = 1 + input.Byte() % 8;
  const std::size_t block_size = 1 + input.Byte() % 64;
  const std::uint32_t seed = input.Byte();
  std::string keyword = input.Bytes(keyword_length);
  std::string text = input.Rest();
  if (flags & 1) {
    keyword = Alphabetised(std::move(keyword));
    text = Alphabetised(std::move(text));
  }
  kw::Query query;
  query.keyword = keyword;
  query.encoding = (flags & 2) ? kw::TextEncoding::kAuto : kw::TextEncoding::kUtf8;
  kw::MatchingLineLimits limits;
  limits.excerpt = (flags & 4) == 0;
  limits.most_lines = (flags >> 3) & 3;
  const std::size_t most_kept = block_size * (1 + ((flags >> 5) & 3) * 8);
  const auto matcher = kw::CompileQuery(query);
  if (!matcher->CanMatch()) return 0;

  // The model: the file read again, in the reader's own blocks, every line
  // looked at for a hit (the file's bytes) or as the search's reader reads
  // it (`auto`).
  kw::fuzz::OneFileSystem model_fs("f", text, seed + 1, -1);
  Written expected;
  const kw::MatchingLinesResult model =
      (query.encoding == kw::TextEncoding::kUtf8
           ? kw::MakeByteLineReader(matcher, limits, 64 * 1024, /*block_search=*/false)
           : kw::MakeMatchingLineReader(matcher, false, limits))
          ->Read(model_fs, "f", nullptr, expected);
  const bool listed = !expected.text.empty() || model.lines_left > 0;

  std::unique_ptr<kw::ContentScanner> verdict;
  std::unique_ptr<kw::MatchingLineReader> reader;
  if (query.encoding == kw::TextEncoding::kUtf8) {
    verdict = std::make_unique<kw::KeywordScanner>(matcher, block_size);
    reader = kw::MakeByteLineReader(matcher, limits, block_size);
  } else {
    verdict = std::make_unique<kw::encodings::AutoEncodingScanner>(matcher, block_size);
    reader = kw::MakeEncodingLineReader(matcher, limits);
  }
  kw::PendingLineBytes pending(1 << 20);
  auto scanner =
      kw::MakeSameReadLinesScanner(std::move(verdict), std::move(reader), &pending, {}, most_kept);
  kw::fuzz::OneFileSystem scan_fs("f", text, seed, -1);
  kw::platform::ScanJob job;
  job.path = "f";
  kw::platform::ScanOneFileAt(scan_fs, "f", *scanner, {}, &job);

  const bool found = job.outcome == kw::platform::ScanJob::kHit;
  // (`auto` decodes a file that it decides is GB18030, and the reader may
  // find there a keyword that is no UTF-8 text, which the search looks for
  // as its bytes alone: there the verdict and the lines part already.)
  if (query.encoding == kw::TextEncoding::kUtf8 && found != listed) {
    kw::fuzz::Mismatch(listed ? "the same read missed a file" : "the same read found a file",
                       {{"keyword", keyword}, {"text", text}, {"lines", expected.text}});
  }
  const kw::FoundLines* lines = kw::FoundLinesOf(job);
  if (lines == nullptr) return 0;
  if (!found) kw::fuzz::Mismatch("lines of a file not found", {{"keyword", keyword}, {"text", text}});
  Written actual;
  lines->lines.Replay(actual);
  if (actual.text != expected.text || lines->result.lines_left != model.lines_left ||
      lines->result.outcome != model.outcome || lines->result.system_error != 0) {
    kw::fuzz::Mismatch("the same read's lines differ from a second read's",
                       {{"keyword", keyword},
                        {"text", text},
                        {"expected", expected.text + " +" + std::to_string(model.lines_left)},
                        {"actual", actual.text + " +" + std::to_string(lines->result.lines_left)},
                        {"block size", std::to_string(block_size)},
                        {"limits", std::to_string(limits.most_lines) +
                                       (limits.excerpt ? " excerpts" : " whole")}});
  }
  return 0;
}
