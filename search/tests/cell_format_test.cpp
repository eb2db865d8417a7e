// A workbook's numbers as their number formats show them: one table of
// codes and values, each row with the text the office program shows, or
// none where the format is one the reader leaves to the stored value.
#include "search/content/documents/cell_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kw {
namespace {

TEST(CellFormatTest, ANumberIsShownAsItsFormatMakesIt) {
  const struct Row {
    const char* code;
    double value;
    std::optional<std::string> shown;
    bool date1904 = false;
  } rows[] = {
      // Digits, grouping, rounding half away from zero at the 15th digit.
      {"0", 2.5, "3"},
      {"0.00", 42.8299, "42.83"},
      {"0.00", 1.005, "1.01"},
      {"0.00", -0.004, "-0.00"},
      {"#,##0", 1234567.4, "1,234,567"},
      {"#,##0.00", 0.5, "0.50"},
      {"#", 0, ""},
      {"#.##", 10, "10."},
      {"0.0#", 1.5, "1.5"},
      {"00000", 42, "00042"},
      {"0.0,", 12345, "12.3"},
      {"0%", 0.125, "13%"},
      {"0.00%", 0.00625, "0.63%"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      // Literals, currencies, padding, sections, colours.
      {"\"$\"#,##0.00", 10, "$10.00"},
      {"\"$\"#,##0.00", -10, "-$10.00"},
      {"[$$-409]#,##0.00", 1234.5, "$1,234.50"},
      {"[$¥-804]#,##0.00", 8, "¥8.00"},
      {"#,##0.00 \"元\"", 3.5, "3.50 元"},
      {"#,##0.00\\元", 3.5, "3.50元"},
      {"#,##0_);[Red](#,##0)", -1234, "(1,234)"},
      {"#,##0_);[Red](#,##0)", 1234, "1,234"},
      {"0;-0;\"zero\"", 0, "zero"},
      {";;;", 5, ""},
      {"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", 10, "$10.00"},
      {"General", 0.5, "0.5"},
      // Dates and times, from 1900 with its 29 February, or from 1904.
      {"yyyy/m/d", 45308, "2024/1/17"},
      {"yyyy\"年\"m\"月\"d\"日\"", 45308, "2024年1月17日"},
      {"yyyy\\年m\\月d\\日", 45308.99, "2024年1月17日"},
      {"yyyy-mm-dd", 1, "1900-01-01"},
      {"yyyy-mm-dd", 60, "1900-02-29"},
      {"yyyy-mm-dd", 61, "1900-03-01"},
      {"yyyy-mm-dd", 0, "1900-01-00"},
      {"yyyy/m/d", 43846, "2024/1/17", true},
      {"d-mmm-yy", 45308, "17-Jan-24"},
      {"dddd, mmmm d", 45308, "Wednesday, January 17"},
      {"yyyy.m.d", 45308, "2024.1.17"},
      {"h:mm", 0.75, "18:00"},
      {"h:mm:ss AM/PM", 0.5 + 1.0 / 86400, "12:00:01 PM"},
      {"hh:mm", 45308.0 + 59.9999 / 1440, "01:00"},
      {"mm:ss", 65.0 / 86400, "01:05"},
      {"[h]:mm:ss", 1.5, "36:00:00"},
      {"上午/下午h\"时\"mm\"分\"", 0.25, "上午6时00分"},
      {"h\"时\"mm\"分\"ss\"秒\"", 0.6, "14时24分00秒"},
      // Left to the stored value.
      {"# ?/?", 0.5, std::nullopt},
      {"[>100]0;0.0", 5, std::nullopt},
      {"[DBNum1]0", 5, std::nullopt},
      {"yyyy/m/d", -1, std::nullopt},
      {"yyyy/m/d", 2958466, std::nullopt},
      {"ss.00", 0.5, std::nullopt},
      {"\"unclosed", 1, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.code) + " " + std::to_string(row.value));
    EXPECT_EQ(FormatNumber(row.value, row.code, row.date1904), row.shown);
  }
}

TEST(CellFormatTest, TheBuiltInFormatsAreThoseOfAChineseExcel) {
  const struct Row {
    unsigned id;
    double value;
    const char* shown;
  } rows[] = {
      {2, 42.8299, "42.83"},   {4, 1234.5, "1,234.50"}, {7, 10, "$10.00"},
      {9, 0.5, "50%"},         {14, 45308, "2024/1/17"}, {22, 45308.5, "2024/1/17 12:00"},
      {31, 45308, "2024年1月17日"}, {32, 0.5, "12时00分"},   {44, 10, "$10.00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(FormatNumber(row.value, BuiltInNumberFormat(row.id), false), row.shown);
  }
  EXPECT_EQ(BuiltInNumberFormat(0), "");
  EXPECT_EQ(BuiltInNumberFormat(200), "");
}

}  // namespace
}  // namespace kw
