#include "tests/support/native_os.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kw::testing {

#ifdef _WIN32

bool NativeIsWindows() { return true; }
bool HasFifosAndLinks() { return false; }
bool MakeFifo(const std::string&) { return false; }

#else

bool NativeIsWindows() { return false; }
bool HasFifosAndLinks() { return true; }
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

#endif

}  // namespace kw::testing
