// Micro-benchmarks of the block scanner: bytes per second over text that
// does not hold the keyword, 0x1A search included, one block of the search's size at a
// time as the search reads them (the block stays in the processor's cache,
// as a block just read does). glibc's memchr and memmem run beside it, for
// scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/source_text.h"
#include "search/content/keyword_scanner.h"
#include "search/query/block_search.h"

namespace {

constexpr std::size_t kBlock = kw::KeywordScanner::kDefaultBlockSize;

const std::string& Text() {
  static const std::string text = [] {
    kw::bench::Random random(3);
    return kw::bench::MakeSourceText(random, kBlock);
  }();
  return text;
}

// The keywords: the benchmark's own, one of rare letters, one of letters
// that are everywhere in the text (its probe bytes pass the filter often).
const char* const kKeywords[] = {kw::bench::kAbsentKeyword, "zyxw", "tenet_rise"};

void BM_KeywordScanner(benchmark::State& state) {
  const auto code = static_cast<kw::VectorCode>(state.range(0));
  const char* keyword = kKeywords[state.range(1)];
  kw::KeywordScanner scanner(kw::CompileQuery(kw::Query{keyword}, code), kBlock);
  scanner.Reset();
  std::memcpy(scanner.FillArea(), Text().data(), kBlock);
  for (auto _ : state) {
    // Each call moves the block's last bytes to the front, as between two
    // reads; the rest of the block stays as it is.
    benchmark::DoNotOptimize(scanner.Consume(kBlock));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
  state.SetLabel(std::string(kw::VectorCodeName(code)) + " \"" + keyword + "\"");
}

void ScannerArguments(benchmark::internal::Benchmark* benchmark) {
  for (kw::VectorCode code : kw::AvailableVectorCodes()) {
    for (int keyword = 0; keyword < static_cast<int>(std::size(kKeywords)); ++keyword) {
      benchmark->Args({static_cast<int>(code), keyword});
    }
  }
}
BENCHMARK(BM_KeywordScanner)->Apply(ScannerArguments);

// The caseless search of the same keywords: the set filter (a letter's
// cases at each probe) in place of the exact bytes.
void BM_CaselessScanner(benchmark::State& state) {
  const auto code = static_cast<kw::VectorCode>(state.range(0));
  const char* keyword = kKeywords[state.range(1)];
  kw::Query query{keyword};
  query.ignore_case = true;
  kw::KeywordScanner scanner(kw::CompileQuery(query, code), kBlock);
  scanner.Reset();
  std::memcpy(scanner.FillArea(), Text().data(), kBlock);
  for (auto _ : state) benchmark::DoNotOptimize(scanner.Consume(kBlock));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
  state.SetLabel(std::string(kw::VectorCodeName(code)) + " -i \"" + keyword + "\"");
}
BENCHMARK(BM_CaselessScanner)->Apply(ScannerArguments);

void BM_GlibcMemmem(benchmark::State& state) {
  const std::string& text = Text();
  const char* keyword = kw::bench::kAbsentKeyword;
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(text.data(), text.size(), keyword, std::strlen(keyword)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GlibcMemmem);

void BM_GlibcMemchr(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(text.data(), 0x1A, text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GlibcMemchr);

}  // namespace

BENCHMARK_MAIN();
