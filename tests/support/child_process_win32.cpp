// child_process.h on Windows, which cannot fork: a test that needs a
// child process of its own is POSIX-only. RunWithoutPrivileges says that
// it cannot run the body, so such a test skips; Windows' own refusals
// (the read-only attribute, a file held open) are tested with the system's
// means in platform/win32/tests.
#include "tests/support/child_process.h"

namespace kw::testing {

std::string RunInChildProcess(const std::function<std::string()>&) {
  return "no child process: this system cannot fork";
}

std::optional<std::string> RunWithoutPrivileges(const std::function<std::string()>&) {
  return std::nullopt;
}

}  // namespace kw::testing
