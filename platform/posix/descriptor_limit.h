// descriptor_limit.h: how many files and folders this process may still
// open, so that a search holds no more open than it can get.
//
// A process starts with a soft limit on its descriptors (often 1,024) below
// the hard one the system allows it. RaiseDescriptorLimit lifts the soft
// limit to the hard one, once; FreeDescriptors then counts the descriptors
// the process may still open: the soft limit less those open right now.
// Neither fails: a limit that cannot be read counts as none, and a count
// that cannot be made counts every descriptor below the limit as free.
//
//   kw::platform::posix::RaiseDescriptorLimit();
//   const long spare = kw::platform::posix::FreeDescriptors();  // 1,021 of 1,024, say
//
// Both may be called from any thread.
#pragma once

namespace kw::platform::posix {

// RaiseDescriptorLimit sets the soft limit on open descriptors to the hard
// limit, the first time it is called; later calls do nothing.
void RaiseDescriptorLimit();

// FreeDescriptors is the number of descriptors the process may open before
// the system refuses with EMFILE: the soft limit less the open descriptors.
long FreeDescriptors();

// WaitForDescriptor is called after an open failed with `error`. When the
// error says that no descriptor is left (EMFILE, ENFILE) it sleeps a
// little, longer with each `attempt` (counted from 0), and returns true:
// other threads close files all the time, so the open is worth another
// try. It returns false for any other error, and once about two seconds
// have passed in such waits: the caller then reports the error.
bool WaitForDescriptor(int error, int attempt);

}  // namespace kw::platform::posix
