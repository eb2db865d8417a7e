// standard_streams.h: standard input, output and error kept in their
// places while a program opens files.
//
// A program started with its standard output closed would hand that
// descriptor to the first file or folder it opens, and its results would
// then go there (or fail with whatever that file says). OccupyClosedStandardStreams
// gives each closed one of the three a read-only descriptor of the null
// device instead, so that writing to it still fails as writing to a closed
// stream does ("Bad file descriptor"), and nothing else takes its place.
// Call it first thing in main. Nothing to do where the system has no such
// numbering.
#pragma once

namespace kw::platform {

void OccupyClosedStandardStreams();

}  // namespace kw::platform
