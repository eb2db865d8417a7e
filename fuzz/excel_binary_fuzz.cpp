// Fuzz target: the cells of an Excel 97-2003 workbook
// (reader/excel_binary.h).
//
// Input layout: a byte that chooses after how many lines the reading is
// ended; a byte whose low bit chooses the mode:
//   - stream (bit clear): the rest is the Workbook stream. The reading must
//     not crash, leak or read out of bounds, and keep the promises of every
//     Office reader (office_lines.h).
//   - cells (bit set): cells, each a kind byte, a row byte, a column byte
//     and its value: a text of up to 15 Latin-1 characters, in one LABEL
//     record or in the SST with a LABELSST; or an integer in an RK or a
//     NUMBER. A workbook of one sheet, "S", is built around them. The lines
//     must be the model's: the sheet's name, then each cell's text or
//     number at its place, in order. With the byte's second bit set the
//     workbook is a BIFF5 one (Excel 5 and 95) in code page 1252: its
//     texts 8-bit without a flags byte, in a LABEL or an RSTRING (no SST),
//     each byte its character in that code page.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/office_lines.h"
#include "reader/excel_binary.h"

namespace {

using kw::fuzz::FuzzInput;
using kw::fuzz::OfficeLineSeen;

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
std::string Record(std::uint16_t type, const std::string& body) {
  std::string out;
  Put16(out, type);
  Put16(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}
std::string Bof(std::uint16_t kind, bool biff5) {
  std::string body;
  Put16(body, biff5 ? 0x0500 : 0x0600);
  Put16(body, kind);
  body.append(12, '\0');
  return Record(0x0809, body);
}
std::string EightBitUtf8(const std::string& bytes, bool cp1252) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    kw::reader::AppendUtf8(out, cp1252 ? kw::reader::Cp1252ToUnicode(b) : b);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::size_t end_after = input.Byte();
  const std::uint8_t mode = input.Byte();
  const bool biff5 = (mode & 2) != 0;
  if ((mode & 1) == 0) {
    const std::string stream = input.Rest();
    kw::fuzz::CheckOfficeLines(
        "excel stream", stream,
        [&](const kw::reader::OfficeLine& on_line) { return kw::reader::ReadExcelText(stream, on_line); },
        end_after);
    return 0;
  }
  std::vector<std::string> sst_strings;
  std::uint32_t shared = 0;
  std::string cells;
  std::vector<OfficeLineSeen> model = {{0, "工作表名", "S"}};
  while (!input.Empty()) {
    const std::uint8_t kind = input.Byte() % 4;
    const std::uint8_t row = input.Byte();
    const std::uint8_t column = input.Byte();
    std::string cell;
    Put16(cell, row);
    Put16(cell, column);
    Put16(cell, 15);
    const std::string place = "S!" + kw::reader::CellName(column, row);
    if (kind <= 1) {
      std::string text = input.Bytes(input.Byte() % 16);
      std::string string;
      Put16(string, static_cast<std::uint32_t>(text.size()));
      if (!biff5) string += '\0';
      string += text;
      if (kind == 0) {
        cells += Record(0x0204, cell + string);
      } else if (biff5) {
        cells += Record(0x00D6, cell + string + '\0');  // RSTRING, no runs
      } else {
        sst_strings.push_back(string);
        Put32(cell, shared++);
        cells += Record(0x00FD, cell);
      }
      // Each byte as Latin-1 (BIFF8's 8-bit text, UTF-16's low bytes) or
      // in code page 1252 (BIFF5's); a line break starts another line of
      // the cell, other control bytes are not shown.
      std::string line;
      for (const char c : text + "\n") {
        if (c == '\n' || c == '\r') {
          if (!line.empty()) model.push_back({0, place, EightBitUtf8(line, biff5)});
          line.clear();
        } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
          line += c;
        }
      }
    } else {
      const std::int32_t value = static_cast<std::int8_t>(input.Byte()) * 1000;
      if (kind == 2) {
        Put32(cell, (static_cast<std::uint32_t>(value) << 2) | 0x02);
        cells += Record(0x027E, cell);
      } else {
        const double number = value;
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &number, 8);
        cells += Record(0x0203, cell + bytes);
      }
      model.push_back({0, place, std::to_string(value)});
    }
  }
  std::string sst_head;
  Put32(sst_head, shared);
  Put32(sst_head, shared);
  std::string globals = Bof(0x0005, biff5);
  if (biff5) globals += Record(0x0042, std::string("\xE4\x04", 2));  // CODEPAGE 1252
  const std::size_t boundsheet_at = globals.size() + 4;
  std::string boundsheet(4, '\0');
  boundsheet += biff5 ? std::string("\x00\x00\x01S", 4) : std::string("\x00\x00\x01\x00S", 5);
  globals += Record(0x0085, boundsheet);
  // SST's strings may be more than a record holds: they go on in CONTINUE
  // records, each string whole in one.
  std::string sst = sst_head;
  bool first_record = true;
  for (const std::string& string : sst_strings) {
    if (sst.size() + string.size() > 8000) {
      globals += Record(first_record ? 0x00FC : 0x003C, sst);
      first_record = false;
      sst.clear();
    }
    sst += string;
  }
  if (!biff5) globals += Record(first_record ? 0x00FC : 0x003C, sst);
  globals += Record(0x000A, "");
  std::string stream = globals;
  const auto position = static_cast<std::uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) stream[boundsheet_at + i] = static_cast<char>((position >> (8 * i)) & 0xFF);
  stream += Bof(0x0010, biff5) + cells + Record(0x000A, "");
  const std::vector<OfficeLineSeen> read = kw::fuzz::CheckOfficeLines(
      "excel cells", stream,
      [&](const kw::reader::OfficeLine& on_line) { return kw::reader::ReadExcelText(stream, on_line); },
      end_after);
  if (read != model) {
    std::string shown_read;
    std::string shown_model;
    for (const auto& line : read) shown_read += line.label + ":" + line.text + "\n";
    for (const auto& line : model) shown_model += line.label + ":" + line.text + "\n";
    kw::fuzz::Mismatch("excel cells against the model",
                       {{"stream", stream}, {"model", shown_model}, {"read", shown_read}});
  }
  return 0;
}
