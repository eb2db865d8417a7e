#include "search/search.h"

#include <algorithm>

namespace kw {

SearchOptions SearchOptions::Default() {
  SearchOptions options;
  options.jobs = DefaultJobs();
  return options;
}

int DefaultJobs() {
  return std::min(platform::UsableProcessors(), kMostDefaultJobs);
}

}  // namespace kw
