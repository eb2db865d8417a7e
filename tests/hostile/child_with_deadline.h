// child_with_deadline.h: runs a piece of a test in a child process, with a
// deadline, so that a hang becomes a failed test rather than a stuck run,
// and so that a test can change what the process is (its user, say)
// without touching the test runner.
//
// The child gets a pipe for its output and exits with the body's result;
// the parent collects the output until the child exits, or kills it when
// the deadline passes.
//
//   ChildResult r = RunInChild([](int out) { write(out, "ok", 2); return 0; },
//                              std::chrono::seconds(30));
//   EXPECT_TRUE(r.finished);
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_EQ(r.out, "ok");
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "search/walk/mask_source.h"

namespace kw::testing {

struct ChildResult {
  bool finished = false;  // false: killed at the deadline
  int exit_code = -1;     // -1 when the child did not exit normally
  std::string out;
};

// RunInChild runs `body` in a forked child; `body` writes to the file
// descriptor it is given and returns the child's exit code.
ChildResult RunInChild(const std::function<int(int out_fd)>& body,
                       std::chrono::milliseconds deadline);

// SearchOutcome is what one search in a child gave.
struct SearchOutcome {
  bool finished = false;
  std::vector<std::string> paths;  // in the order they were appended
  std::string error;               // the message of an exception, if one ended the search
};

// SearchInChild runs kw::SearchFolder on the native file system in a child
// process, scanning `jobs` files at once, after `prepare` (which may return
// a non-zero exit code to stop there: the outcome then has finished ==
// false and error "prepare: <code>").
SearchOutcome SearchInChild(const std::string& folder, const std::string& keyword,
                            const std::string& mask, std::chrono::milliseconds deadline,
                            const std::function<int()>& prepare = {}, int jobs = 1);

// kBoundedTime is the deadline of the hostile tests' searches: far above
// what any of them needs, far below a hang.
inline constexpr std::chrono::seconds kBoundedTime{60};

}  // namespace kw::testing
