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

}  // namespace kw
