// Fuzz target: the text of a Word 97-2003 document (reader/word_binary.h).
//
// Input layout: a byte that chooses after how many lines the reading is
// ended; a byte whose low bit chooses the mode:
//   - streams (bit clear): two 16-bit lengths, then the WordDocument
//     stream, the 0Table stream, the 1Table stream (what is left). The
//     reading must not crash, leak or read out of bounds, and keep the
//     promises of every Office reader (office_lines.h).
//   - pieces (bit set): pieces, each a byte (bit 0: 8-bit; the rest: its
//     length in characters) and its text; a well-formed FIB and piece
//     table are built around them, the body holding all the text. The
//     lines must be those of a plain model that decodes all the text to
//     characters first and then splits it into paragraphs.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/office_lines.h"
#include "reader/word_binary.h"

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
void PutAt32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Piece {
  std::string bytes;
  bool compressed;
};

// Build makes the WordDocument stream and a 1Table stream for `pieces`,
// the body's length being all their characters.
void Build(const std::vector<Piece>& pieces, std::string* word, std::string* table) {
  std::uint32_t characters = 0;
  for (const Piece& piece : pieces) {
    characters += static_cast<std::uint32_t>(piece.compressed ? piece.bytes.size() : piece.bytes.size() / 2);
  }
  std::string fib(32, '\0');
  fib[0] = '\xEC';
  fib[1] = '\xA5';
  fib[0x0B] = '\x02';  // 1Table
  Put16(fib, 14);
  fib.append(28, '\0');
  Put16(fib, 22);
  const std::size_t lw = fib.size();
  fib.append(88, '\0');
  PutAt32(fib, lw + 12, characters);
  Put16(fib, 93);
  const std::size_t pairs = fib.size();
  fib.append(93 * 8, '\0');
  *word = fib;
  std::string plc;
  std::string descriptors;
  std::uint32_t cp = 0;
  for (const Piece& piece : pieces) {
    Put32(plc, cp);
    cp += static_cast<std::uint32_t>(piece.compressed ? piece.bytes.size() : piece.bytes.size() / 2);
    const auto fc = static_cast<std::uint32_t>(word->size());
    descriptors.append(2, '\0');
    Put32(descriptors, piece.compressed ? (fc * 2) | 0x40000000u : fc);
    descriptors.append(2, '\0');
    *word += piece.bytes;
  }
  Put32(plc, cp);
  std::string clx = "\x02";
  Put32(clx, static_cast<std::uint32_t>(plc.size() + descriptors.size()));
  clx += plc + descriptors;
  PutAt32(*word, pairs + 8 * 33, 0);
  PutAt32(*word, pairs + 8 * 33 + 4, static_cast<std::uint32_t>(clx.size()));
  *table = clx;
}

std::uint32_t Utf16Unit(const std::string& bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[2 * i]) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
}

// Model: the characters first (a surrogate pair within a piece joined),
// then the paragraphs.
std::vector<OfficeLineSeen> Model(const std::vector<Piece>& pieces) {
  std::vector<std::uint32_t> characters;
  for (const Piece& piece : pieces) {
    if (piece.compressed) {
      for (const char b : piece.bytes) {
        characters.push_back(kw::reader::Cp1252ToUnicode(static_cast<unsigned char>(b)));
      }
      continue;
    }
    const std::size_t units = piece.bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
      const std::uint32_t c = Utf16Unit(piece.bytes, i);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && Utf16Unit(piece.bytes, i + 1) >= 0xDC00 &&
          Utf16Unit(piece.bytes, i + 1) <= 0xDFFF) {
        characters.push_back(0x10000 + ((c - 0xD800) << 10) + (Utf16Unit(piece.bytes, i + 1) - 0xDC00));
        ++i;
      } else {
        characters.push_back(c);
      }
    }
  }
  std::vector<OfficeLineSeen> lines;
  std::vector<int> fields;  // 0: in a field's code, 1: in its result
  std::uint32_t paragraph = 1;
  std::string line;
  const auto flush = [&] {
    if (!line.empty()) lines.push_back({paragraph, "", line});
    line.clear();
  };
  for (const std::uint32_t c : characters) {
    if (c == 0x13) {
      if (fields.size() < 64) fields.push_back(0);
    } else if (c == 0x14) {
      if (!fields.empty()) fields.back() = 1;
    } else if (c == 0x15) {
      if (!fields.empty()) fields.pop_back();
    } else if (c == 0x0D || c == 0x07) {
      flush();
      ++paragraph;
    } else if (std::find(fields.begin(), fields.end(), 0) != fields.end()) {
      // hidden: a field's code
    } else if (c == 0x0B || c == 0x0C || c == 0x0E) {
      flush();
    } else if (c == 0x1E) {
      line += '-';
    } else if (c == 0x09 || (c >= 0x20 && c != 0x1F)) {
      kw::reader::AppendUtf8(line, c);
    }
  }
  flush();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::size_t end_after = input.Byte();
  const bool pieces_mode = (input.Byte() & 1) != 0;
  if (!pieces_mode) {
    const std::size_t word_size = input.Byte() | (input.Byte() << 8);
    const std::size_t table0_size = input.Byte() | (input.Byte() << 8);
    const std::string word = input.Bytes(word_size);
    const std::string table0 = input.Bytes(table0_size);
    const std::string table1 = input.Rest();
    kw::fuzz::CheckOfficeLines(
        "word streams", word + table0 + table1,
        [&](const kw::reader::OfficeLine& on_line) {
          return kw::reader::ReadWordText(word, table0, table1, on_line);
        },
        end_after);
    return 0;
  }
  std::vector<Piece> pieces;
  while (!input.Empty()) {
    const std::uint8_t head = input.Byte();
    const bool compressed = (head & 1) != 0;
    const std::size_t characters = head >> 1;
    std::string bytes = input.Bytes(compressed ? characters : 2 * characters);
    if (!compressed) bytes.resize(bytes.size() & ~std::size_t{1});
    pieces.push_back({bytes, compressed});
  }
  std::string word;
  std::string table;
  Build(pieces, &word, &table);
  const std::vector<OfficeLineSeen> read = kw::fuzz::CheckOfficeLines(
      "word pieces", word + table,
      [&](const kw::reader::OfficeLine& on_line) {
        return kw::reader::ReadWordText(word, "", table, on_line);
      },
      end_after);
  const std::vector<OfficeLineSeen> model = Model(pieces);
  if (read != model) {
    std::string shown_read;
    std::string shown_model;
    for (const auto& line : read) shown_read += std::to_string(line.number) + ":" + line.text + "\n";
    for (const auto& line : model) shown_model += std::to_string(line.number) + ":" + line.text + "\n";
    kw::fuzz::Mismatch("word pieces against the model",
                       {{"word", word}, {"model", shown_model}, {"read", shown_read}});
  }
  return 0;
}
