// The connection is a duplex named pipe that the search made, whose client
// end is the reader's standard input, opened for synchronous use: the
// reader's one thread reads and writes it in turn.
#include "reader/channel.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "common/reader_protocol.h"

namespace kw::reader {

namespace {

HANDLE Connection() {
  static const HANDLE connection = GetStdHandle(STD_INPUT_HANDLE);
  return connection;
}

// One call moves at most this much (ReadFile and WriteFile count in DWORDs).
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

}  // namespace

bool ReadFully(char* data, std::size_t size) {
  while (size > 0) {
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min(size, kMostPerCall));
    if (!ReadFile(Connection(), data, asked, &got, nullptr) || got == 0) return false;
    data += got;
    size -= got;
  }
  return true;
}

bool WriteFully(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD put = 0;
    const DWORD offered = static_cast<DWORD>(std::min(size, kMostPerCall));
    if (!WriteFile(Connection(), data, offered, &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

bool Cancelled() {
  char byte = 0;
  DWORD peeked = 0;
  DWORD waiting = 0;
  if (!PeekNamedPipe(Connection(), &byte, 1, &peeked, &waiting, nullptr)) return true;  // gone
  if (peeked == 0 || byte != kCancel) return false;
  DWORD got = 0;
  ReadFile(Connection(), &byte, 1, &got, nullptr);
  return true;
}

}  // namespace kw::reader
