// search.h: the keyword search over a folder tree.
//
// SearchFolder walks `folder` (see folder_walk.h) and appends to `results`
// the path of every entry whose text holds `keyword` on some line (see
// keyword_scanner.h), each once, in the order of the walk, as soon as it is
// found. Entries that cannot be opened are passed over in silence. A read
// or close that fails on a file that did open throws EInOutError and ends
// the whole search there: the paths found before it stay appended.
//
// SearchFile does the same for one path.
//
//   kw::LineList log;
//   kw::FixedMask mask("*.rs");
//   kw::SearchFolder(kw::platform::NativeFileSystem(), mask, log, "/src", "fn main");
#pragma once

#include <string>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/mask_source.h"

namespace kw {

void SearchFolder(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                  const std::string& folder, const std::string& keyword);

void SearchFile(platform::FileSystem& file_system, LineSink& results, const std::string& path,
                const std::string& keyword);

}  // namespace kw
