// Fuzz target: the text of a PowerPoint 97-2003 presentation
// (reader/powerpoint_binary.h), on any "PowerPoint Document" stream.
//
// Input layout: a byte that chooses after how many lines the reading is
// ended, then the stream. The reading must not crash, leak, read out of
// bounds or recurse without end, and must keep the promises of every
// Office reader (office_lines.h); every line's place is a slide's, a notes
// page's or the masters'.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/office_lines.h"
#include "reader/powerpoint_binary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::fuzz::FuzzInput input(data, size);
  const std::size_t end_after = input.Byte();
  const std::string stream = input.Rest();
  const auto lines = kw::fuzz::CheckOfficeLines(
      "powerpoint stream", stream,
      [&](const kw::reader::OfficeLine& on_line) {
        return kw::reader::ReadPowerPointText(stream, on_line);
      },
      end_after);
  for (const auto& line : lines) {
    const std::string_view label = line.label;
    const bool slide = label.starts_with("第 ") && label.ends_with(" 张幻灯片");
    if (!slide && !label.starts_with("备注页 ") && label != "母版") {
      kw::fuzz::Mismatch("powerpoint place", {{"stream", stream}, {"label", line.label}});
    }
  }
  return 0;
}
