#include "reader/channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/reader_protocol.h"

namespace kw::reader {

namespace {

constexpr int kSocket = STDIN_FILENO;

}  // namespace

bool ReadFully(char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(kSocket, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteFully(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = send(kSocket, data, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool Cancelled() {
  pollfd ready{kSocket, POLLIN, 0};
  if (poll(&ready, 1, 0) != 1) return false;
  char byte = 0;
  if (recv(kSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 1) return true;  // the search is gone
  if (byte != kCancel) return false;
  (void)!read(kSocket, &byte, 1);
  return true;
}

}  // namespace kw::reader
