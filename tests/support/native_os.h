// native_os.h: what a test needs to know about the system it runs on.
//
// Most tests expect the same on every system. The few whose expectations
// differ keep one table with a POSIX and a Windows column and pick the
// column with ForNativeOs; a case that only one system can set up (a FIFO,
// a symbolic link made without special rights) is skipped on the other,
// with the reason and the place where that system's own behaviour is tested.
//
//   const struct { int posix_error; int windows_error; int io_code; } cases[] = {
//       {EIO, 31, 162},  // 31: ERROR_GEN_FAILURE
//   };
//   fs.FailReadOf(path, ForNativeOs(c.posix_error, c.windows_error));
#pragma once

#include <string>

namespace kw::testing {

bool NativeIsWindows();

template <typename T>
T ForNativeOs(T posix, T windows) {
  return NativeIsWindows() ? windows : posix;
}

// SystemText is the system's own description of an error given by a
// table's two columns: strerror of the POSIX error number on POSIX, the
// FormatMessage text of the Windows error code on Windows.
std::string SystemText(int posix_error, int windows_error);

// HasFifosAndLinks is true where a test can make FIFOs and symbolic links in
// its tree: on POSIX. Windows has no FIFOs in folders, and its links need
// rights that a test does not have.
bool HasFifosAndLinks();

// MakeFifo creates a FIFO at `path`; false where that cannot be done.
bool MakeFifo(const std::string& path);

// OpenDescriptors counts the process's open descriptors (/proc/self/fd),
// so that a test sees whether something was left open. Windows, whose
// handles come and go with the system's own threads, counts none: 0.
int OpenDescriptors();

}  // namespace kw::testing
