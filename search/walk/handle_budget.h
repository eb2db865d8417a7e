// handle_budget.h: what a search may keep open at once.
//
// HandleShare is what a search may keep open at once, sized from the
// handles the process can still get, so that a low limit (ulimit -n, or a
// caller that holds most of its descriptors) slows the search down instead
// of changing its result: each job holds a folder being read, a file being
// read the plain way, its batch scanner and the folder closes that scanner
// may hold back (see BatchScanner::CloseFolder); the folders kept open for their
// files and subfolders take what is left, up to a few hundred.
//
//   const HandleShare share = ShareHandles(options.jobs);
//   ... at most share.jobs threads, share.open_folders folders kept open
#pragma once

namespace kw {

struct HandleShare {
  int jobs;
  int open_folders;
};

// ShareHandles sizes a search of `jobs` jobs from platform::OpenHandleBudget.
HandleShare ShareHandles(int jobs);

// HandlesHeldAtMost is how many handles a search of `share` may hold at
// once on `jobs` jobs: its open folders, each job's own, and the files a
// batch scanner hands on to be read further (one per file in flight), so
// that the table of handles can be made that large before the threads
// start (platform::ReserveHandles).
int HandlesHeldAtMost(const HandleShare& share, int jobs);

}  // namespace kw
