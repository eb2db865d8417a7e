// entry_kind.h: what the POSIX folder reading learned of an entry, handed
// back with it to the open (FolderReading::Entry::open_hint).
#pragma once

#include <cstdint>

namespace kw::platform {

constexpr std::uint8_t kUnknownKind = 0;  // look before opening
constexpr std::uint8_t kRegularFile = 1;  // open at once
constexpr std::uint8_t kFolderEntry = 2;  // cannot be opened for reading
constexpr std::uint8_t kOtherEntry = 3;   // a FIFO, socket or device: not opened

}  // namespace kw::platform
