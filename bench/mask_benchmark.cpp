// Micro-benchmark of the file-name mask: names per second for the masks a
// user types, over names shaped like a source tree's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/source_text.h"
#include "platform/posix/wildcard_match.h"

namespace {

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    kw::bench::Random random(5);
    std::vector<std::string> list;
    for (int i = 0; i < 4096; ++i) {
      std::string name = std::string(kw::bench::Word(random)) + "_" + std::to_string(i) +
                         kw::bench::FileExtension(random);
      if (i % 50 == 0) name = "文件_" + name;  // a few names beyond ASCII
      list.push_back(name);
    }
    return list;
  }();
  return names;
}

const char* const kMasks[] = {"*", "*.c", "*.CPP", "?ead*.h", "*_1*.*", "文件*"};

void BM_WildcardMatch(benchmark::State& state) {
  const char* mask = kMasks[state.range(0)];
  const auto& names = Names();
  std::size_t matched = 0;
  for (auto _ : state) {
    for (const std::string& name : names) matched += kw::platform::WildcardMatch(mask, name);
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
  state.SetLabel(mask);
}
BENCHMARK(BM_WildcardMatch)->DenseRange(0, static_cast<int>(std::size(kMasks)) - 1);

}  // namespace

BENCHMARK_MAIN();
