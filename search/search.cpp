#include "search/search.h"

#include <algorithm>

namespace kw {

SearchOptions SearchOptions::Default() {
  SearchOptions options;
  options.jobs = DefaultJobs();
  options.jobs_when_cold = JobsWhenCold();
  return options;
}

int DefaultJobs() {
  return std::min(platform::UsableProcessors(), kMostDefaultJobs);
}

int JobsWhenCold() {
  constexpr int kJobsPerProcessor = 3;
  const int processors = platform::UsableProcessors();
  const int grown = processors > kMostJobsWhenCold / kJobsPerProcessor
                        ? kMostJobsWhenCold
                        : processors * kJobsPerProcessor;
  return std::max(DefaultJobs(), grown);
}

}  // namespace kw
