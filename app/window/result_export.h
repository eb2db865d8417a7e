// result_export.h: the results of the log, kept in a file.
//
// The log's context menu offers "导出结果…": the results of the log (every
// line but the program's own start, end, stop and welcome lines) go to a
// file the user names, in one of two forms:
//
//   - text: the lines as the log shows them (paths, and the matching lines
//     under them), UTF-8, each ended by CR LF; so a path that holds a line
//     break is one line with the break as its symbol ("␊" for LF, "␍" for
//     CR, as every control character but tab shows in the log, log_feed.h);
//   - CSV (a name that ends in ".csv", in any case): RFC 4180, a header
//     "path,line,text", then one record per matching line (its file's path,
//     its number or place, its text), or "path,," for a found file shown
//     without matching lines; the real path, a line break in it included
//     (`shown` tells what the log's lines stand for); fields with a comma,
//     a quote or a line break are quoted, quotes doubled; records end in CR LF; a byte-order mark
//     first, so that spreadsheet programs read the text as UTF-8. The
//     "…还有 N 行" lines are no records.
//
// A line counts as a matching line (matching_lines_log.h) only under a path
// or another matching line.
//
// Errors: the file is replaced all at once (FileSystem::ReplaceFileContents,
// as "zj.ini" is saved), so a failed export leaves an existing file whole
// and no part of a new one; it raises EFCreateError "Unable to create file
// "<name>": <system text>" or EWriteError, for the window's error dialog.
//
//   kw::ExportResults(fs, form.Memo1(), form.Shown(), "/home/me/results.csv");
#pragma once

#include <string>
#include <string_view>

#include "app/window/log_feed.h"
#include "common/results_log.h"
#include "platform/file_system.h"

namespace kw {

// kExportResultsAction is the log's context menu entry.
inline constexpr char kExportResultsAction[] = "导出结果…";

enum class ExportForm { kText, kCsv };

ExportForm ExportFormOf(std::string_view file_name);

// ResultsText and ResultsCsv are the bytes of the two forms.
std::string ResultsText(const ResultsLog& log);
std::string ResultsCsv(const ResultsLog& log, const ShownLines& shown);

void ExportResults(platform::FileSystem& fs, const ResultsLog& log, const ShownLines& shown,
                   const std::string& file_name);

}  // namespace kw
