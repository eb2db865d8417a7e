// excel_binary.h: the text of an Excel 97-2003 workbook (.xls, .xlt, and
// WPS's .et, the same format), from its Workbook stream (BIFF8), and of an
// Excel 5 or 95 one from its Book stream (BIFF5: the same records, its
// text 8-bit in the workbook's code page, no shared strings).
//
// ReadExcelText walks the stream's records: the workbook globals give the
// sheets' names (BOUNDSHEET8) and the shared strings (SST, with its
// CONTINUE records); each worksheet's cells follow: LABELSST, LABEL,
// RSTRING, NUMBER, RK, MULRK, BOOLERR (TRUE/FALSE) and FORMULA with its cached
// result (a number, a boolean, or the text of the STRING record after it).
// Numbers are shown as Excel's General format shows them (up to 15
// significant digits, no trailing zeros), then, each as a line of its own
// where it differs, as the cell's number format shows it (its XF's FORMAT
// record or built-in format, cell_format.h; dates from 1900 or, after a
// DATEMODE of 1, from 1904): "45308" and "2024/1/17".
// Places: each cell kNamed "Sheet1!B3" (a line break in a cell starts another line
// of the same place; other control characters are not shown); each
// sheet's name, placed at kSheetName, before its cells. Lines come in the
// stream's order.
//
// Errors: kUnreadable for a stream that is no BIFF8 or BIFF5 workbook, a
// BIFF5 one whose CODEPAGE is neither 1252 nor ASCII (its bytes are then
// searched as they stand, GBK among them), an encrypted one (FILEPASS)
// unless `decrypted` says it was decrypted, or a record that runs past the
// stream's end. What was read before a fault has been handed on.
//
// ReadWorkbookStream reads a Workbook stream as it is in the file: one
// encrypted with the default password is decrypted first, in place
// (office_decryption.h); one encrypted otherwise is kUnreadable.
//
//   kw::reader::ReadExcelText(workbook, on_line);
#pragma once

#include <string>
#include <string_view>

#include "reader/office_text.h"

namespace kw::reader {

OfficeOutcome ReadExcelText(std::string_view workbook, const OfficeLine& on_line,
                            bool decrypted = false);

OfficeOutcome ReadWorkbookStream(std::string& workbook, const OfficeLine& on_line);

// CellName is a cell's name in A1 style: column 0, row 0 is "A1".
std::string CellName(std::uint32_t column, std::uint32_t row);

}  // namespace kw::reader
