// entry_kind.h: what the Linux folder reading learned of an entry, handed
// back with it to the open (FolderReading::Entry::open_hint), and how the
// entries are opened, the same way by every engine.
#pragma once

#include <fcntl.h>

#include <cstdint>

namespace kw::platform {

constexpr std::uint8_t kUnknownKind = 0;  // look before opening
constexpr std::uint8_t kRegularFile = 1;  // open at once
constexpr std::uint8_t kFolderEntry = 2;  // cannot be opened for reading
constexpr std::uint8_t kOtherEntry = 3;   // a FIFO, socket or device: not opened

// A folder is opened for reading with these flags: never blocking, never
// inherited.
constexpr int kFolderOpenFlags = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC;

}  // namespace kw::platform
