// counting_log.h: a results log, as a line list, that counts its inserts:
// each Append and each AppendLines is one, as each is one change of a
// window's log box.
//
//   kw::testing::CountingLog log;
//   feed.Flush();                   // log.inserts == 1
#pragma once

#include <string>
#include <string_view>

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
  std::string Text() const override { return lines_.Text(); }
  int Count() const override { return lines_.Count(); }
  std::string Line(int index) const override { return lines_.Line(index); }
  int inserts = 0;

 private:
  LineList lines_;
};

}  // namespace kw::testing
