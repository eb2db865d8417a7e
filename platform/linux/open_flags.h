// open_flags.h: how a folder is opened on Linux, the same way by the folder
// reading and by the batched engine that opens folders ahead.
#pragma once

#include <fcntl.h>

namespace kw::platform {

// Never blocking, never inherited.
constexpr int kFolderOpenFlags = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC;

}  // namespace kw::platform
