// cell_format.h: a workbook's number as its cell shows it, by the cell's
// number format ("$10.00" where the file stores 10, "2024/1/17" or
// "2024年1月17日" where it stores 45308), for the Excel reader
// (excel_text.cpp), which reads it beside the stored value.
//
// FormatNumber applies an Excel number format code ("#,##0.00",
// "yyyy\"年\"m\"月\"d\"日\"", "0.0%;[Red]-0.0%") to `value`: its sections
// (positive; negative; zero; text), quoted and escaped literals, colours
// and locales in brackets, "_x" and "*x" (a space where the program pads,
// nothing where it fills), digits ("0", "#", "?"), the thousands' comma, a
// decimal point, percent, scientific notation, and dates and times (y, m,
// d, h, s, AM/PM, 上午/下午, elapsed [h]) counted from 1900 (with its
// 29 February, as the program counts) or from 1904. The number is rounded
// as the program rounds it: at its 15th significant digit, then half away
// from zero. Padding at either end is dropped: it is no text.
//
// BuiltInNumberFormat is the code of a built-in format by its number (0 to
// 58), as a Chinese Excel shows them (14 is "yyyy/m/d"); empty for General
// and for a number that names no built-in format.
//
// OtherBuiltInNumberFormat is the code the same built-in format has where
// the program shows it in the other common way, as an English Excel and
// LibreOffice do (14 "m/d/yyyy"): the file does not say where it is shown,
// so both are read. Empty where there is no other.
//
// Errors: std::nullopt where the code is one this does not show (fractions,
// conditions, a date out of the program's range, a format with no number
// in it): the stored value then stands alone.
//
// Threads: pure functions.
//
//   kw::FormatNumber(10, "\"$\"#,##0.00", false);   // "$10.00"
//   kw::FormatNumber(45308, "yyyy/m/d", false);      // "2024/1/17"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

std::optional<std::string> FormatNumber(double value, std::string_view code, bool date1904);

std::string_view BuiltInNumberFormat(unsigned id);
std::string_view OtherBuiltInNumberFormat(unsigned id);

}  // namespace kw
