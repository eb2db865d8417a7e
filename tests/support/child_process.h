// child_process.h: runs part of a test in a forked child process, for what
// only a whole process can change: its user and its resource limits.
//
// The child's body returns a text that describes what it saw; the parent
// gets that text back and makes its assertions on it. The child ends with
// _exit, so nothing of the parent's state (test results, leak checks) runs
// twice.
//
//   std::optional<std::string> seen = RunWithoutPrivileges([] {
//     return access("ro.txt", W_OK) == 0 ? "writable" : std::strerror(errno);
//   });
//   if (!seen) GTEST_SKIP() << "no unprivileged user to run as";
//   EXPECT_EQ(*seen, "Permission denied");
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kw::testing {

// RunInChildProcess runs `body` in a child process and returns the text it
// returned; if the body throws or the child dies, a text that says so.
std::string RunInChildProcess(const std::function<std::string()>& body);

// RunWithoutPrivileges is RunInChildProcess for permission tests. Root
// passes every permission check, so when the tests run as root (as they do
// in CI) the child first becomes the user "nobody". Returns std::nullopt
// when that is impossible (no such user); the caller then skips the test.
std::optional<std::string> RunWithoutPrivileges(const std::function<std::string()>& body);

}  // namespace kw::testing
