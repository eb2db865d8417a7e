// counting_log.h: a results log, as a line list, that counts its inserts:
// each Append and each AppendLines is one, as each is one change of a
// window's log box. It keeps the marks it is given, by the line of the log.
//
//   kw::testing::CountingLog log;
//   feed.Flush();                   // log.inserts == 1
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/results_log.h"

namespace kw::testing {

class CountingLog final : public ResultsLog {
 public:
  void SetText(std::string_view text) override { lines_.SetText(text); }
  void Append(std::string_view line) override {
    ++inserts;
    lines_.Append(line);
  }
  void AppendLines(std::string_view lines) override {
    ++inserts;
    lines_.AppendLines(lines);
  }
  void AppendMarkedLines(std::string_view lines, std::span<const LineMark> marks) override {
    const std::size_t first = static_cast<std::size_t>(lines_.Count());
    AppendLines(lines);
    for (LineMark mark : marks) {
      mark.line += first;
      this->marks.push_back(mark);
    }
  }
  std::string Text() const override { return lines_.Text(); }
  int Count() const override { return lines_.Count(); }
  std::string Line(int index) const override { return lines_.Line(index); }
  std::size_t LinesPerBatch() const override { return lines_per_batch; }
  int inserts = 0;
  std::size_t lines_per_batch = 0;
  std::vector<LineMark> marks;  // each counted from the log's first line

 private:
  LineList lines_;
};

}  // namespace kw::testing
