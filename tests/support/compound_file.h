// compound_file.h: an OLE compound file (version 3, 512-byte sectors)
// written in memory from named streams, for the tests of the files that
// Office keeps in one: streams under 4096 bytes in the mini stream, as
// Office writes them, the others in sectors of their own; one FAT of at
// most 109 sectors (some 7 MB), no storages below the root. The
// directory's entries are sorted as the format orders them (shorter names
// first, then by their upper case), so that a reader that looks a name up
// in the tree, as Windows does, finds it.
//
// Errors: std::length_error for streams past what one FAT holds.
// Threads: a plain function; any thread.
//
//   std::string xls = kw::testing::CompoundFile({{u"Workbook", workbook}});
#pragma once

#include <string>
#include <vector>

namespace kw::testing {

struct NamedStream {
  std::u16string name;  // at most 31 characters
  std::string bytes;
};

std::string CompoundFile(std::vector<NamedStream> streams);

}  // namespace kw::testing
