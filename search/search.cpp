#include "search/search.h"

#include <thread>

namespace kw {

SearchOptions SearchOptions::Default() {
  SearchOptions options;
  options.jobs = DefaultJobs();
  return options;
}

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace kw
