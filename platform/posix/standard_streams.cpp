#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kw::platform {

void OccupyClosedStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: the others below it are open.
    const int null = open("/dev/null", O_RDONLY | O_NOCTTY);
    if (null >= 0 && null != stream) close(null);
  }
}

}  // namespace kw::platform
