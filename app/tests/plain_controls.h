// plain_controls.h: the window's controls as plain texts in memory, for the
// tests of the window's logic without a toolkit.
//
//   kw::testing::PlainControls controls;            // every text empty
//   kw::testing::PlainControls designed("C:\\", "", "*.*", "");
#pragma once

#include <string_view>

#include "app/window/form1.h"
#include "common/results_log.h"
#include "common/text_box.h"

namespace kw::testing {

struct PlainControls : FormControls {
  PlainControls() = default;
  PlainControls(std::string_view folder, std::string_view keyword, std::string_view mask,
                std::string_view log)
      : edit1(folder), edit2(keyword), edit3(mask), memo1(log) {}

  TextBox& Edit1() override { return edit1; }
  TextBox& Edit2() override { return edit2; }
  TextBox& Edit3() override { return edit3; }
  ResultsLog& Memo1() override { return memo1; }

  PlainTextBox edit1{""};
  PlainTextBox edit2{""};
  PlainTextBox edit3{""};
  LineList memo1{""};
};

}  // namespace kw::testing
