/*
 * Fixes the platform answers at compile time, with one set of functions for Windows and one for
 * POSIX, while SystemText picks its error column when called.
 */
#include "tests/support/native_os.h"

#include <cstring>
#include <filesystem>

#include "platform/file_system.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kw::testing {

std::string SystemText(int posix_error, int windows_error) {
  return NativeIsWindows() ? platform::SystemErrorText(windows_error)
                           : std::string(std::strerror(posix_error));
}

#ifdef _WIN32

bool NativeIsWindows() { return true; }
bool HasFifosAndLinks() { return false; }
bool MakeFifo(const std::string&) { return false; }
int OpenDescriptors() { return 0; }

#else

bool NativeIsWindows() { return false; }
bool HasFifosAndLinks() { return true; }
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

// The listing's own descriptor is counted too: with only 0, 1 and 2 open the result is 4, so
// compare two calls.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

#endif

}  // namespace kw::testing
